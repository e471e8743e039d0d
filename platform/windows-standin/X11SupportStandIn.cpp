// Windows stand-in for toolkit/dgl/X11Support.cpp: no pointer or key queries, no host
// window. The real layer answers these through Win32 (WINDOWS-TODO.md).
#include "toolkit/dgl/X11Support.h"

namespace qtk::x11 {

bool acquirePointerConnection() { return false; }
void releasePointerConnection() {}
bool queryPointer(uintptr_t, int&, int&, unsigned&) { return false; }
bool windowExists(uintptr_t window) { return window != 0; }
bool queryHeldKeys(HeldKeys&) { return false; }
uintptr_t createHostWindow(unsigned, unsigned, const char*) { return 0; }
void resizeHostWindow(uintptr_t, unsigned, unsigned) {}
void destroyHostWindow(uintptr_t) {}

}  // namespace qtk::x11
