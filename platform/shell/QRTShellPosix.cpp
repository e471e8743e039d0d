#include "QRTShell.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace QRTShell {
namespace {

std::string& programSlot() {
    static std::string program;
    return program;
}

MessageBoxPresenter& presenterSlot() {
    static MessageBoxPresenter presenter;
    return presenter;
}

// xdg-open's status when no program is associated with the target's type.
constexpr int kNoProgramStatus = 3;

struct PendingOpen {
    pid_t pid = -1;  // -1: nothing was started; the verdict is already known
    std::chrono::steady_clock::time_point deadline;
    OpenVerdict verdict;
    OpenResult known = OpenResult::Failed;
};

// Openers whose verdict has not been handed out yet, and openers that were given the
// benefit of the doubt but still run. Both are looked at by dispatchOpenVerdicts(), on
// the UI thread, rather than by a thread of ours, which could outlive the library that
// holds its code.
std::vector<PendingOpen>& pendingOpens() {
    static std::vector<PendingOpen> pending;
    return pending;
}
std::vector<pid_t>& runningOpeners() {
    static std::vector<pid_t> running;
    return running;
}

void reapRunningOpeners() {
    auto& running = runningOpeners();
    for (size_t i = 0; i < running.size();) {
        int status = 0;
        const pid_t done = ::waitpid(running[i], &status, WNOHANG);
        if (done == running[i] || (done < 0 && errno == ECHILD)) {
            running[i] = running.back();
            running.pop_back();
        } else {
            ++i;
        }
    }
}

OpenResult resultOfStatus(int status) {
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return OpenResult::Opened;
    if (WIFEXITED(status) && WEXITSTATUS(status) == kNoProgramStatus) return OpenResult::NoAssociatedProgram;
    return OpenResult::Failed;
}

}  // namespace

bool open(const std::string& target, OpenVerdict verdict) {
    reapRunningOpeners();
    PendingOpen entry;
    entry.verdict = std::move(verdict);
    bool started = false;
    if (!target.empty()) {
        const std::string program = programSlot().empty() ? std::string("xdg-open") : programSlot();
        std::string argument = target;
        if (argument[0] == '-') argument = "./" + argument;

        std::vector<char*> argv = {const_cast<char*>(program.c_str()), argument.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The opener has no business reading the host's standard input.
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        pid_t pid = 0;
        started = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        if (started) {
            entry.pid = pid;
            entry.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kOpenGraceMs);
        }
    }
    // Kept even without a callback: a started opener must be reaped.
    if (started || entry.verdict) pendingOpens().push_back(std::move(entry));
    return started;
}

bool dispatchOpenVerdicts() {
    reapRunningOpeners();
    auto& pending = pendingOpens();
    if (pending.empty()) return false;
    // Decide first, call afterwards: a callback may open something again.
    std::vector<std::pair<OpenVerdict, OpenResult>> ready;
    const auto now = std::chrono::steady_clock::now();
    for (size_t i = 0; i < pending.size();) {
        PendingOpen& entry = pending[i];
        bool decided = entry.pid < 0;
        OpenResult result = entry.known;
        if (!decided) {
            int status = 0;
            pid_t done;
            do done = ::waitpid(entry.pid, &status, WNOHANG);
            while (done < 0 && errno == EINTR);
            if (done == entry.pid) {
                decided = true;
                result = resultOfStatus(status);
            } else if (done < 0) {
                decided = true;  // someone else reaped it; it did start
                result = OpenResult::Opened;
            } else if (now >= entry.deadline) {
                // Still running: it launched something and stays attached to it.
                decided = true;
                result = OpenResult::Opened;
                runningOpeners().push_back(entry.pid);
            }
        }
        if (decided) {
            if (entry.verdict) ready.emplace_back(std::move(entry.verdict), result);
            pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
    for (auto& [verdict, result] : ready) verdict(result);
    return !pendingOpens().empty();
}

void setOpenProgram(std::string program) { programSlot() = std::move(program); }

void showMessageBox(const std::string& text, const std::string& caption) {
    if (auto& presenter = presenterSlot()) {
        presenter(text, caption);
        return;
    }
    std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
    std::fflush(stderr);
}

void setMessageBoxPresenter(MessageBoxPresenter presenter) { presenterSlot() = std::move(presenter); }

}  // namespace QRTShell
