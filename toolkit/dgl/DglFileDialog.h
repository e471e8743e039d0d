#pragma once

#include "toolkit/FileDialog.h"

namespace qtk {

// DGL's file browser: the desktop portal over D-Bus where one answers, else DPF's own
// X11 dialog (sofd). Modal: returns when the user confirms or cancels.
FileDialogAnswer runDglFileDialog(const FileDialogRequest& request);

}  // namespace qtk
