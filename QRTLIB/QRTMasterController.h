#pragma once

#include <cstdint>

class QRTPresetManager;
class QRTBaseParametersController;

// The host side's controller as the product and the preset manager see it. One integer
// channel carries parameter ids 0..28 and control codes above them.
class QRTMasterController {
public:
    virtual ~QRTMasterController() = default;

    virtual void setParameter(int32_t id, double value) = 0;
    // Numbered per-user settings; both return the settings store's status (0 success).
    virtual int32_t writeSetting(int32_t settingId, double value) = 0;
    virtual int32_t readSetting(int32_t settingId, double& value) = 0;
    virtual QRTPresetManager* getPresetManager() = 0;
    virtual QRTBaseParametersController* getParametersController() = 0;
};

// Control codes that travel on the parameter channel next to the parameter ids.
namespace QRTControlCode {
inline constexpr int32_t kExtraState = 29;
inline constexpr int32_t kHintsSwitch = 57;
inline constexpr int32_t kZoomFactor = 59;
inline constexpr int32_t kPresetBarRefresh = 69;
inline constexpr int32_t kSetupApplyBegin = 70;
inline constexpr int32_t kSetupApplyEnd = 71;
inline constexpr int32_t kBrowserOpened = 89;
inline constexpr int32_t kBrowserClosed = 90;
inline constexpr int32_t kConfigMenuOpened = 91;
inline constexpr int32_t kConfigMenuClosed = 92;
}  // namespace QRTControlCode
