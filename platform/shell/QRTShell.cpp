#include "QRTShell.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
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

// How long open() waits for the opener's verdict before assuming it launched
// something that keeps running (some openers stay attached to what they started).
constexpr auto kVerdictWait = std::chrono::seconds(3);

// Openers still running when open() returned. They are reaped by later calls rather
// than by a thread of ours, which could outlive the library that holds its code.
std::vector<pid_t>& pendingOpeners() {
    static std::vector<pid_t> pending;
    return pending;
}

void reapFinishedOpeners() {
    auto& pending = pendingOpeners();
    for (size_t i = 0; i < pending.size();) {
        int status = 0;
        const pid_t done = ::waitpid(pending[i], &status, WNOHANG);
        if (done == pending[i] || (done < 0 && errno == ECHILD)) {
            pending[i] = pending.back();
            pending.pop_back();
        } else {
            ++i;
        }
    }
}

}  // namespace

bool open(const std::string& target) {
    reapFinishedOpeners();
    if (target.empty()) return false;
    const std::string program = programSlot().empty() ? std::string("xdg-open") : programSlot();
    std::string argument = target;
    if (argument[0] == '-') argument = "./" + argument;

    std::vector<char*> argv = {const_cast<char*>(program.c_str()), argument.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The opener has no business reading the host's standard input.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;

    const auto deadline = std::chrono::steady_clock::now() + kVerdictWait;
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (done < 0) {
            if (errno == EINTR) continue;
            return errno == ECHILD;  // someone else reaped it; it did start
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            // Still running: it launched something.
            pendingOpeners().push_back(pid);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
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
