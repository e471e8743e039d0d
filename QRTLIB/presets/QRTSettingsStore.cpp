/*
 * Reads and writes per-user settings through QRTRegistry keys: numbered float settings, the shared
 * clipboard bytes and the manual path. Each call opens or creates its key itself and returns the
 * registry status. The zoom helpers convert between three forms: the stored value (factor / 10), a
 * factor limited to 0.7..4.0, and a rounded percentage. Hints and zoom also have one process-wide
 * copy, loaded from the store the first time any accessor runs. The setters change only that copy
 * and write nothing to the store.
 */
#include "QRTSettingsStore.h"

#include <algorithm>
#include <cstring>

#include "QRTRegistry.h"

namespace QRTSettingsStore {
namespace {

// Defaults used until the first load: hints on, 100 % zoom.
struct ProcessSettings {
    bool loaded = false;
    int32_t hints = 1;
    int32_t zoomPercent = 100;
};

// Function-local static, so it is built on first use and shared by every instance in the process.
ProcessSettings& processSettings() {
    static ProcessSettings settings;
    return settings;
}

void ensureLoaded() {
    if (!processSettings().loaded) loadProcessSettings();
}

}  // namespace

// For example, id 59 gives the value name "QRTVL1: 59".
std::string settingValueName(int32_t id) { return "QRTVL1: " + std::to_string(id); }

// create opens the key or makes it. The value is narrowed to a 4-byte float, the only size
// readSetting accepts.
int32_t writeSetting(int32_t id, double value) {
    QRTRegistry::Key key;
    if (const auto status = QRTRegistry::Key::create(kNumberedKey, key); status != QRTRegistry::kSuccess)
        return status;
    const auto stored = static_cast<float>(value);
    return key.setBinary(settingValueName(id), &stored, sizeof stored);
}

int32_t readSetting(int32_t id, double& value) {
    QRTRegistry::Key key;
    if (const auto status = QRTRegistry::Key::open(kNumberedKey, key); status != QRTRegistry::kSuccess) return status;
    std::vector<uint8_t> bytes;
    if (const auto status = key.queryValue(settingValueName(id), nullptr, bytes); status != QRTRegistry::kSuccess)
        return status;
    // A value of any other length is refused with kMoreData and leaves `value` unchanged.
    if (bytes.size() != sizeof(float)) return QRTRegistry::kMoreData;
    float stored;
    std::memcpy(&stored, bytes.data(), sizeof stored);
    // An out-of-range value still returns success, but the caller's default stays.
    if (stored >= 0.0f && stored <= 1.0f) value = stored;  // NaN fails both tests
    return QRTRegistry::kSuccess;
}

bool readClipboard(std::vector<uint8_t>& bytes) {
    bytes.clear();
    QRTRegistry::Key key;
    if (QRTRegistry::Key::open(kProductKey, key) != QRTRegistry::kSuccess) return false;
    return key.queryValue(kClipboardValue, nullptr, bytes) == QRTRegistry::kSuccess;
}

int32_t writeClipboard(const uint8_t* bytes, size_t size) {
    QRTRegistry::Key key;
    if (const auto status = QRTRegistry::Key::create(kProductKey, key); status != QRTRegistry::kSuccess)
        return status;
    return key.setBinary(kClipboardValue, bytes, size);
}

bool readManualPath(std::string& path) {
    path.clear();
    QRTRegistry::Key key;
    if (QRTRegistry::Key::open(kProductKey, key) != QRTRegistry::kSuccess) return false;
    std::string text;
    // A text of 2050 bytes or more counts as absent, with `path` left cleared.
    if (key.queryText(kManualPathValue, text) != QRTRegistry::kSuccess || text.size() >= kManualPathMaxBytes)
        return false;
    // A terminator stored with the text ends it, as it would when the text is used.
    path = text.substr(0, text.find('\0'));
    return true;
}

int32_t writeManualPath(const std::string& path) {
    // The same limit is checked before the key is touched, so a stored path can always be read
    // back.
    if (path.size() >= kManualPathMaxBytes) return QRTRegistry::kInvalidParameter;
    QRTRegistry::Key key;
    if (const auto status = QRTRegistry::Key::create(kProductKey, key); status != QRTRegistry::kSuccess)
        return status;
    return key.setText(kManualPathValue, path);
}

double limitZoomFactor(double factor) {
    // For example, 0, a negative factor or NaN gives 1.0; 0.5 becomes 0.7 and 5.0 becomes 4.0.
    if (!(factor > 0.01)) return 1.0;  // NaN counts as unset too
    return std::clamp(factor, 0.7, 4.0);
}

// Rounds half up. For example, factor 1.234 gives 123.4 + 0.5 = 123.9, so 123; factor 9 gives 400.
int32_t zoomPercentFromFactor(double factor) { return static_cast<int32_t>(limitZoomFactor(factor) * 100.0 + 0.5); }

// For example, stored 0.15 gives factor 1.5, so 150 %. Stored 0 gives factor 0, which means unset,
// so 100 %.
int32_t zoomPercentFromStored(double stored) { return zoomPercentFromFactor(stored * 10.0); }

// For example, 150 % gives 1.5 * 0.1 = 0.15.
double storedFromZoomPercent(int32_t percent) { return limitZoomFactor(percent / 100.0) * 0.1; }

// If a read fails, the defaults 1.0 and 0.1 stay, so hints are on and zoom is 100 %. readSetting
// only takes values in 0..1, so the truncated hints value is 1 only for a stored 1.0 and 0
// otherwise.
void loadProcessSettings() {
    ProcessSettings& settings = processSettings();
    double hints = 1.0;
    readSetting(kHintsSetting, hints);
    settings.hints = static_cast<int32_t>(hints);
    double zoom = 0.1;
    readSetting(kZoomSetting, zoom);
    settings.zoomPercent = zoomPercentFromStored(zoom);
    settings.loaded = true;
}

int32_t processHints() {
    ensureLoaded();
    return processSettings().hints;
}

void setProcessHints(double menuValue) {
    ensureLoaded();
    // Rounds to the nearest integer, then any non-zero result counts as on. For example, 0.4 gives
    // 0, while 0.6 and 2.0 both give 1.
    processSettings().hints = static_cast<int32_t>(menuValue + 0.5) != 0 ? 1 : 0;
}

int32_t processZoomPercent() {
    ensureLoaded();
    return processSettings().zoomPercent;
}

void setProcessZoomPercent(int32_t percent) {
    ensureLoaded();
    // The percentage is kept as given, without limiting; callers pass values already limited.
    processSettings().zoomPercent = percent;
}

}  // namespace QRTSettingsStore

