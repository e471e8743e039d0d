#include "DglFileDialog.h"

#include <chrono>
#include <thread>

#include "FileBrowserDialog.hpp"

namespace qtk {

FileDialogAnswer runDglFileDialog(const FileDialogRequest& request) {
    DGL::FileBrowserOptions options;
    options.saving = request.save;
    options.title = request.title.empty() ? nullptr : request.title.c_str();
    options.startDir = request.folder.empty() ? nullptr : request.folder.c_str();
    options.defaultName = request.name.empty() ? nullptr : request.name.c_str();
    DGL::FileBrowserHandle handle = DGL::fileBrowserCreate(false, request.parentWindow, 1.0, options);
    // No portal, and DPF's X11 fallback opens no save dialogs: say so rather than
    // passing it off as a cancel.
    if (!handle) return FileDialogAnswer::unavailable();
    // The dialog runs its own events; the editor waits, as under a modal system dialog.
    while (!DGL::fileBrowserIdle(handle)) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::optional<std::string> chosen;
    if (const char* path = DGL::fileBrowserGetPath(handle); path && *path) chosen = path;
    DGL::fileBrowserClose(handle);
    return chosen;
}

}  // namespace qtk
