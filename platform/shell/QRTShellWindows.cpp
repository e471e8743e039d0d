// The shell on Windows: ShellExecuteW opens a folder in Explorer, a file with its
// associated program and a web address in the browser. It answers at once, so the
// verdict is known inside open(); it is still handed to the callback only from a later
// dispatchOpenVerdicts(), as the header promises and the Linux opener needs.
#include "QRTShell.h"

#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "QRTWideText.h"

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

struct PendingOpen {
    OpenVerdict verdict;
    OpenResult result = OpenResult::Failed;
};

std::vector<PendingOpen>& pendingOpens() {
    static std::vector<PendingOpen> pending;
    return pending;
}

bool isAddress(const std::string& target) { return target.find("://") != std::string::npos; }

OpenResult runShell(const std::string& target) {
    std::wstring wide = QRTWideText::widen(target);
    // Paths are kept with '/' inside the program; Explorer wants the system's separator.
    if (!isAddress(target)) std::replace(wide.begin(), wide.end(), L'/', L'\\');
    HINSTANCE result;
    if (programSlot().empty()) {
        result = ::ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    } else {
        // A chosen opener gets the target as its one quoted argument.
        const std::wstring argument = L"\"" + wide + L"\"";
        result = ::ShellExecuteW(nullptr, L"open", QRTWideText::widen(programSlot()).c_str(), argument.c_str(),
                                 nullptr, SW_SHOWNORMAL);
    }
    const auto code = reinterpret_cast<intptr_t>(result);
    if (code > 32) return OpenResult::Opened;
    if (code == SE_ERR_NOASSOC || code == SE_ERR_ASSOCINCOMPLETE) return OpenResult::NoAssociatedProgram;
    return OpenResult::Failed;
}

}  // namespace

bool open(const std::string& target, OpenVerdict verdict) {
    PendingOpen entry;
    entry.verdict = std::move(verdict);
    const bool started = !target.empty() && (entry.result = runShell(target)) == OpenResult::Opened;
    if (entry.verdict) pendingOpens().push_back(std::move(entry));
    return started;
}

bool dispatchOpenVerdicts() {
    auto& pending = pendingOpens();
    if (pending.empty()) return false;
    // Take them all first: a callback may open something again.
    std::vector<PendingOpen> ready;
    ready.swap(pending);
    for (PendingOpen& entry : ready) entry.verdict(entry.result);
    return !pendingOpens().empty();
}

void setOpenProgram(std::string program) { programSlot() = std::move(program); }

void showMessageBox(const std::string& text, const std::string& caption) {
    if (auto& presenter = presenterSlot()) {
        presenter(text, caption);
        return;
    }
    // No editor to draw it: the debugger output and standard error, never a modal box
    // that would stop a host's scan or a command-line run.
    const std::string line = "[" + caption + "] " + text + "\n";
    ::OutputDebugStringW(QRTWideText::widen(line).c_str());
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

void setMessageBoxPresenter(MessageBoxPresenter presenter) { presenterSlot() = std::move(presenter); }

}  // namespace QRTShell
