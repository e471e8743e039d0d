#pragma once

#include <functional>
#include <string>

// Stand-in for the desktop shell: open a folder, file or web address with the user's
// associated program, and show a message box.
namespace QRTShell {

// Hands `target` to the opener program (default "xdg-open") as its single argument.
// The program is started directly, never through a shell, so nothing in the target
// can change the command; a relative target that starts with '-' is passed as "./…"
// so it cannot pose as an option. True when the opener started and reported success
// (or was still running after a short wait, which means it launched something).
bool open(const std::string& target);

// Replaces the opener program (looked up on PATH when it has no '/'); "" restores
// "xdg-open". Lets tests and unusual desktops choose what handles open().
void setOpenProgram(std::string program);

// A message box. Until the editor installs a presenter the text goes to standard error.
void showMessageBox(const std::string& text, const std::string& caption);

using MessageBoxPresenter = std::function<void(const std::string& text, const std::string& caption)>;
// Installs the presenter that draws message boxes; an empty function restores the default.
void setMessageBoxPresenter(MessageBoxPresenter presenter);

}  // namespace QRTShell
