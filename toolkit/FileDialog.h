#pragma once

// The system's file dialogs behind one replaceable function: the window backend
// installs the real dialog, tests install an answer of their own, and without either
// every dialog counts as cancelled (so nothing is ever written by accident).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace qtk {

struct FileDialogRequest {
    bool save = false;
    std::string title;
    std::string folder;     // where it starts; "" for the working folder
    std::string name;       // suggested file name (save)
    std::string typeName;   // "QRT Preset"
    std::string extension;  // "qrt", without the dot
    uintptr_t parentWindow = 0;
};

// The chosen path, or nothing when the user cancelled. Runs modally on the UI thread.
using FileDialogRunner = std::function<std::optional<std::string>(const FileDialogRequest&)>;

// An empty runner restores "always cancelled".
void setFileDialogRunner(FileDialogRunner runner);
// Whether a runner is installed (a plug-in installs the window backend's only when the
// host process has none yet, so a test's answer stays in charge).
bool hasFileDialogRunner();
std::optional<std::string> runFileDialog(const FileDialogRequest& request);

}  // namespace qtk
