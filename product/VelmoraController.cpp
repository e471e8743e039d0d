#include "VelmoraController.h"

#include "QRTMasterController.h"
#include "presets/QRTPresetManager.h"

namespace Velmora {

// Saved state travels through the instance's preset manager: the manager fills its own
// state buffer (prefix and container) and keeps owning it.
int32_t VelmoraController::getState(void** block) {
    if (block) *block = nullptr;
    QRTPresetManager* manager = master_ ? master_->getPresetManager() : nullptr;
    if (!manager || !block) return 0;
    return manager->writeStateBlock(block);
}

// The length bounds every read of the block; a negative one means there is nothing
// to read. Without a block the manager still announces the active setup.
void VelmoraController::setState(const void* block, int32_t length) {
    QRTPresetManager* manager = master_ ? master_->getPresetManager() : nullptr;
    if (!manager) return;
    manager->applyStateBlock(block, length > 0 ? static_cast<size_t>(length) : 0);
}

}  // namespace Velmora
