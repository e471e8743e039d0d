#pragma once

#include <cstdint>

#include "QRTBaseParametersController.h"

class QRTMasterController;

namespace Velmora {

// The product's parameter controller. It holds nothing but the host side's controller;
// saved state goes through that controller's preset manager.
class VelmoraController final : public QRTBaseParametersController {
public:
    explicit VelmoraController(QRTMasterController* master) : master_(master) {}

    void parameterChanged(int32_t, double) override {}
    int32_t getState(void** block) override;
    void setState(const void* block, int32_t length) override;
    void reservedHook() override {}

    QRTMasterController* master() const { return master_; }

private:
    QRTMasterController* master_;
};

}  // namespace Velmora
