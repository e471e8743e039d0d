#include "VelmoraController.h"

#include "QRTMasterController.h"

namespace Velmora {

// Saved state travels through the preset manager. Until an instance has one there is
// nothing to give and nothing to apply.
int32_t VelmoraController::getState(void** block) {
    if (block) *block = nullptr;
    return 0;
}

void VelmoraController::setState(const void*, int32_t) {}

}  // namespace Velmora
