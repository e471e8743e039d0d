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

// What a dialog came to: the chosen path, nothing when the user cancelled, or no
// dialog at all because none could be shown (no desktop portal and no fallback for the
// kind asked, say): the caller then asks in a way of its own instead of doing nothing.
// A runner that answers std::optional<std::string> converts to it.
struct FileDialogAnswer {
    FileDialogAnswer() = default;
    FileDialogAnswer(std::nullopt_t) {}
    FileDialogAnswer(std::optional<std::string> chosen) : path(std::move(chosen)) {}
    static FileDialogAnswer unavailable() {
        FileDialogAnswer answer;
        answer.couldNotOpen = true;
        return answer;
    }
    std::optional<std::string> path;
    bool couldNotOpen = false;
};

// Runs modally on the UI thread.
using FileDialogRunner = std::function<FileDialogAnswer(const FileDialogRequest&)>;

// An empty runner restores "always cancelled".
void setFileDialogRunner(FileDialogRunner runner);
// Whether a runner is installed (a plug-in installs the window backend's only when the
// host process has none yet, so a test's answer stays in charge).
bool hasFileDialogRunner();
FileDialogAnswer runFileDialog(const FileDialogRequest& request);

}  // namespace qtk
