#pragma once

// The plug-in's side of the window system inside a host. On X11 the plug-in keeps its
// own connection and event loop (the host's are not ours to share), so the host's GUI
// timer is what lets the editor see its mouse events and run its idle work: the GUI
// object calls pump() on every TimerWakeup. Everything here runs on the host's main
// thread.

namespace QRT_AAX_WindowSystem {

// From the first successful call on, frames the toolkit opens with a parent become X11
// child windows. False when this build has no window backend or no display is there.
bool useX11();

// Handles pending window events and fires the toolkit timers that are due (the shared
// 33 ms idle timer among them). Harmless when nothing is open.
void pump();

// Whether an Alt, a Control and a Super (Windows) key are all held at this moment, as
// the window system reports the keyboard. False without a display.
bool ctrlAltSuperHeld();

}  // namespace QRT_AAX_WindowSystem
