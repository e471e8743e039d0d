#include "toolkit/FileDialog.h"

namespace qtk {

namespace {
FileDialogRunner& runnerSlot() {
    static FileDialogRunner runner;
    return runner;
}
}  // namespace

void setFileDialogRunner(FileDialogRunner runner) { runnerSlot() = std::move(runner); }

bool hasFileDialogRunner() { return static_cast<bool>(runnerSlot()); }

std::optional<std::string> runFileDialog(const FileDialogRequest& request) {
    if (auto& runner = runnerSlot()) return runner(request);
    return std::nullopt;
}

}  // namespace qtk
