#pragma once

#include <functional>
#include <string>

// Stand-in for the desktop shell: open a folder, file or web address with the user's
// associated program, and show a message box.
//
// Threads: everything here runs on the editor (UI) thread. open() never waits for the
// opener program: a browser that stays attached to its opener would otherwise freeze
// the editor for seconds. The opener's verdict is collected later by
// dispatchOpenVerdicts(), which the editors' shared idle tick calls, and handed to the
// caller's callback there, so a failure message box appears on a later tick.
namespace QRTShell {

enum class OpenResult {
    Opened,               // the opener reported success, or was still running after a grace period
    NoAssociatedProgram,  // the opener found no program for this kind of file (xdg-open status 3)
    Failed,               // anything else: no opener, a missing target, the action failed
};
using OpenVerdict = std::function<void(OpenResult result)>;

// Hands `target` to the opener program (default "xdg-open") as its single argument and
// returns at once. The program is started directly, never through a shell, so nothing
// in the target can change the command; a relative target that starts with '-' is
// passed as "./…" so it cannot pose as an option. False when nothing could be started
// (an empty target, a missing opener). `verdict`, when given, is called exactly once,
// always from a later dispatchOpenVerdicts(), never from inside open().
bool open(const std::string& target, OpenVerdict verdict = {});

// Collects the verdicts of openers that have ended (or have run past the grace period,
// which means they launched something) and calls their callbacks; reaps finished
// openers. Cheap when nothing is pending. Returns whether verdicts are still awaited.
bool dispatchOpenVerdicts();

// How long an opener may run before it counts as having launched something.
inline constexpr int kOpenGraceMs = 3000;

// Replaces the opener program (looked up on PATH when it has no '/'); "" restores
// "xdg-open". Lets tests and unusual desktops choose what handles open().
void setOpenProgram(std::string program);

// A message box. Until the editor installs a presenter the text goes to standard error.
void showMessageBox(const std::string& text, const std::string& caption);

using MessageBoxPresenter = std::function<void(const std::string& text, const std::string& caption)>;
// Installs the presenter that draws message boxes; an empty function restores the default.
void setMessageBoxPresenter(MessageBoxPresenter presenter);

}  // namespace QRTShell
