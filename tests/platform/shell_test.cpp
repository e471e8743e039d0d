// The shell stand-in hands the target to the opener as one argument, never to a shell.
#include <chrono>
#include <fstream>
#include <optional>
#include <thread>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "PresetTestSupport.h"
#include "QRTShell.h"

using presets_test::TempDir;

namespace {

// An opener that writes each argument it gets on its own line, then exits with `code`.
std::string makeRecordingOpener(const std::string& folder, int code) {
    // The script and the args file it writes both sit in the test's own folder, so each test reads
    // only its own record.
    const std::string script = folder + "/opener.sh";
    // The redirection covers the whole loop and truncates args on every run, so after each open
    // the file holds only that call's arguments, one per line.
    std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << folder
                          << "/args'\nexit " << code << "\n";
    ::chmod(script.c_str(), 0755);
    return script;
}

std::vector<std::string> lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Opens `target` and runs the idle tick's dispatch until the verdict arrives.
std::optional<QRTShell::OpenResult> openAndWait(const std::string& target) {
    // verdict stays empty until the callback runs, which is how the loop below knows to stop.
    std::optional<QRTShell::OpenResult> verdict;
    QRTShell::open(target, [&](QRTShell::OpenResult r) { verdict = r; });
    EXPECT_FALSE(verdict) << "the verdict never arrives inside open()";
    // After 20 seconds without a verdict the wait ends and an empty optional is returned, so the
    // caller's comparison fails instead of hanging.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!verdict && std::chrono::steady_clock::now() < giveUp) {
        // Verdicts reach callbacks only through dispatchOpenVerdicts on this thread, so the loop
        // keeps calling it between short sleeps.
        QRTShell::dispatchOpenVerdicts();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return verdict;
}

class Opener : public ::testing::Test {
protected:
    // The destructor keeps dispatching while any open is still awaited, so no callback fires after
    // the test body is gone. It then sets the opener program to an empty string, so later tests
    // are not left with this fixture's script.
    ~Opener() override {
        while (QRTShell::dispatchOpenVerdicts()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        QRTShell::setOpenProgram("");
    }
    TempDir dir_;
};

}  // namespace

TEST_F(Opener, TargetArrivesAsOneUntouchedArgument) {
    QRTShell::setOpenProgram(makeRecordingOpener(dir_.path(), 0));
    // These targets hold spaces, a semicolon, command substitution, backquotes, quotes and an
    // ampersand. Each must arrive as one argument equal to the input, and the missing pwned files
    // show no shell took it apart.
    const std::string targets[] = {
        "/home/u/Documents/Vantreel/User Presets/QRT Velmora",
        "/tmp/x; touch " + dir_.path() + "/pwned",
        "/tmp/$(touch " + dir_.path() + "/pwned2)/`id`/'\"",
        "https://example.invalid/?a=1&b=2",
    };
    for (const std::string& target : targets) {
        ASSERT_EQ(openAndWait(target), QRTShell::OpenResult::Opened) << target;
        EXPECT_EQ(lines(dir_.path() + "/args"), std::vector<std::string>{target});
    }
    struct stat info {};
    EXPECT_NE(::stat((dir_.path() + "/pwned").c_str(), &info), 0);
    EXPECT_NE(::stat((dir_.path() + "/pwned2").c_str(), &info), 0);
}

TEST_F(Opener, TargetCannotPoseAsAnOption) {
    QRTShell::setOpenProgram(makeRecordingOpener(dir_.path(), 0));
    // A target that begins with a dash reaches the opener as "./--manual", so it cannot be read as
    // an option.
    ASSERT_EQ(openAndWait("--manual"), QRTShell::OpenResult::Opened);
    EXPECT_EQ(lines(dir_.path() + "/args"), std::vector<std::string>{"./--manual"});
}

TEST_F(Opener, FailuresAreReportedAsVerdicts) {
    // The opener's exit code chooses the verdict: 0 gave Opened above, 4 gives Failed and 3 gives
    // NoAssociatedProgram.
    QRTShell::setOpenProgram(makeRecordingOpener(dir_.path(), 4));
    EXPECT_EQ(openAndWait("/nowhere"), QRTShell::OpenResult::Failed);
    QRTShell::setOpenProgram(makeRecordingOpener(dir_.path(), 3));
    EXPECT_EQ(openAndWait("/manual.pdf"), QRTShell::OpenResult::NoAssociatedProgram);
    // When the opener cannot be started, open returns false at once and a callback still receives
    // Failed. An empty target also ends in Failed.
    QRTShell::setOpenProgram(dir_.path() + "/no-such-opener");
    EXPECT_FALSE(QRTShell::open("/nowhere"));
    EXPECT_EQ(openAndWait("/nowhere"), QRTShell::OpenResult::Failed);
    EXPECT_EQ(openAndWait(""), QRTShell::OpenResult::Failed);
}

TEST(MessageBox, GoesToTheInstalledPresenter) {
    std::vector<std::string> seen;
    // Joining caption and text as caption|text checks that the presenter gets the two in the right
    // order.
    QRTShell::setMessageBoxPresenter([&](const std::string& text, const std::string& caption) {
        seen.push_back(caption + "|" + text);
    });
    QRTShell::showMessageBox("Could not open user manual", "/doc/manual.pdf");
    // An empty presenter is installed before seen goes out of scope, so nothing keeps a reference
    // to it.
    QRTShell::setMessageBoxPresenter({});
    EXPECT_EQ(seen, std::vector<std::string>{"/doc/manual.pdf|Could not open user manual"});
}

TEST_F(Opener, OpenNeverWaitsAndAnOpenerThatKeepsRunningCountsAsOpened) {
    // Like a browser that stays attached to the opener that started it.
    const std::string script = dir_.path() + "/slow.sh";
    // exec replaces the shell with sleep, so the opener runs for five seconds without exiting.
    std::ofstream(script) << "#!/bin/sh\nexec sleep 5\n";
    ::chmod(script.c_str(), 0755);
    QRTShell::setOpenProgram(script);
    std::optional<QRTShell::OpenResult> verdict;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(QRTShell::open("/somewhere", [&](QRTShell::OpenResult r) { verdict = r; }));
    // The editor thread used to wait here for up to 3 s.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    EXPECT_TRUE(QRTShell::dispatchOpenVerdicts()) << "still awaited";
    EXPECT_FALSE(verdict);
    // No exit comes while sleep runs, so Opened arrives only after kOpenGraceMs has passed, which
    // the check below confirms.
    while (!verdict && std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
        QRTShell::dispatchOpenVerdicts();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(verdict, QRTShell::OpenResult::Opened);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(QRTShell::kOpenGraceMs));
    // Once the verdict is delivered nothing is awaited, so dispatch reports false.
    EXPECT_FALSE(QRTShell::dispatchOpenVerdicts());
}
