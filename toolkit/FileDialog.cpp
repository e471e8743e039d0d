/*
 * Keeps one installed dialog runner in a function-local static; runFileDialog calls it, or gives a
 * default answer whose path is empty.
 */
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

FileDialogAnswer runFileDialog(const FileDialogRequest& request) {
    if (auto& runner = runnerSlot()) return runner(request);
    return {};
}

}  // namespace qtk
