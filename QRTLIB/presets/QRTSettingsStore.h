#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Per-user settings in the current user's registry (see platform/registry):
//   "SOFTWARE\Vantreel\QRTVLME1"  numbered settings "QRTVL1: <id>", each a 4-byte float
//                                  in 0..1 (57 hints switch, 59 zoom factor / 10);
//   "SOFTWARE\Vantreel\QRTVL1"    "MemoA" the shared clipboard preset (a single-setup
//                                  container), "ManualPath" the user manual's path.
// Failures are silent: writes are skipped and reads leave the caller's default.
namespace QRTSettingsStore {

inline constexpr const char* kNumberedKey = "SOFTWARE\\Vantreel\\QRTVLME1";
inline constexpr const char* kProductKey = "SOFTWARE\\Vantreel\\QRTVL1";
inline constexpr const char* kClipboardValue = "MemoA";
inline constexpr const char* kManualPathValue = "ManualPath";
inline constexpr int32_t kHintsSetting = 57;
inline constexpr int32_t kZoomSetting = 59;
inline constexpr size_t kManualPathMaxBytes = 2050;
// The documentation folder (share/doc/<this>/manual/) of the installed user manual,
// opened when "ManualPath" is absent.
inline constexpr const char* kManualPackage = "qrt-velmora";

// "QRTVL1: <id>"
std::string settingValueName(int32_t id);

// Stores `value` as a 32-bit float; returns the registry status (0 success).
int32_t writeSetting(int32_t id, double value);
// Takes the stored value only when it is 4 bytes holding a float in 0..1; otherwise
// `value` keeps the default the caller put there. Returns the registry status.
int32_t readSetting(int32_t id, double& value);

// The shared clipboard value; false when absent.
bool readClipboard(std::vector<uint8_t>& bytes);
int32_t writeClipboard(const uint8_t* bytes, size_t size);

// The user manual's path; false when absent or longer than the limit.
bool readManualPath(std::string& path);
int32_t writeManualPath(const std::string& path);

// Zoom conversions. A factor of 0.01 or less means "unset" and becomes 1.0; any other
// factor is limited to 0.7..4.0.
double limitZoomFactor(double factor);
// percent = limited factor * 100 + 0.5, truncated (70..400).
int32_t zoomPercentFromFactor(double factor);
// The stored setting (factor / 10) as a percentage.
int32_t zoomPercentFromStored(double stored);
// The value setting 59 takes for a percentage: (percent / 100, limited) * 0.1.
double storedFromZoomPercent(int32_t percent);

// Process-wide copies shared by every instance. The first call of any accessor loads
// both from the store (once per process); loadProcessSettings() loads them again.
void loadProcessSettings();
int32_t processHints();                      // 0 or 1
void setProcessHints(double menuValue);      // menu value + 0.5, truncated; not written yet
int32_t processZoomPercent();                // 70..400
void setProcessZoomPercent(int32_t percent);

}  // namespace QRTSettingsStore
