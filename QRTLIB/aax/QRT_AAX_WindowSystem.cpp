#include "QRT_AAX_WindowSystem.h"

#include <memory>

#include "toolkit/Timer.h"

#ifdef QRT_AAX_X11_WINDOWS
#include "toolkit/FileDialog.h"
#include "toolkit/dgl/DglFileDialog.h"
#include "toolkit/dgl/DglWindow.h"
#include "toolkit/dgl/X11Support.h"
#endif

namespace QRT_AAX_WindowSystem {

#ifdef QRT_AAX_X11_WINDOWS
namespace {
// One event loop for the module, made when the first editor opens in a host window and
// kept until the module unloads (closed frames leave it idle).
std::unique_ptr<DGL::Application> gApp;
bool gTried = false;
}  // namespace

bool useX11() {
    if (gApp) return true;
    if (gTried) return false;
    gTried = true;
    // Without a display DGL cannot make windows; keep the headless toolkit then.
    if (!qtk::x11::acquirePointerConnection()) return false;
    qtk::x11::releasePointerConnection();
    gApp = std::make_unique<DGL::Application>(false);
    qtk::installDglBackend(*gApp, "QRT Velmora");
    // The preset bar's Save and Load buttons open the desktop's file dialog.
    if (!qtk::hasFileDialogRunner()) qtk::setFileDialogRunner(&qtk::runDglFileDialog);
    return true;
}

void pump() {
    if (gApp) gApp->idle();
    qtk::runTimers(qtk::monotonicMs());
}

bool ctrlAltSuperHeld() {
    qtk::x11::HeldKeys keys;
    return qtk::x11::queryHeldKeys(keys) && keys.alt && keys.control && keys.super;
}
#else
bool useX11() { return false; }
void pump() { qtk::runTimers(qtk::monotonicMs()); }
bool ctrlAltSuperHeld() { return false; }
#endif

}  // namespace QRT_AAX_WindowSystem
