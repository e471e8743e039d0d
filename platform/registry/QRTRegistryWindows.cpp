// The registry layer on Windows: the current user's hive itself. A Key remembers its
// path ("SOFTWARE\Vantreel\QRTVL1") and opens the hive key for each operation, so a Key
// holds no handle and needs no closing, as on Linux. Text values are REG_SZ in UTF-16
// with their terminator, the form other Windows programs (and installers) read and write.
#include "QRTRegistry.h"

#include <windows.h>

#include <algorithm>

#include "QRTWideText.h"

namespace QRTRegistry {
namespace {

using QRTWideText::narrow;
using QRTWideText::widen;

// "SOFTWARE/Vantreel\Key" with either separator, doubled or trailing ones dropped;
// empty when nothing is left.
std::wstring keyPath(const std::string& path) {
    std::wstring out;
    for (wchar_t c : widen(path)) {
        if (c == L'/') c = L'\\';
        if (c == L'\\' && (out.empty() || out.back() == L'\\')) continue;
        out.push_back(c);
    }
    while (!out.empty() && out.back() == L'\\') out.pop_back();
    return out;
}

Status statusOf(LSTATUS code) {
    switch (code) {
        case ERROR_SUCCESS: return kSuccess;
        case ERROR_FILE_NOT_FOUND: return kNotFound;
        case ERROR_ACCESS_DENIED: return kAccessDenied;
        case ERROR_MORE_DATA: return kMoreData;
        default: return code > 0 ? static_cast<Status>(code) : kInvalidParameter;
    }
}

class OpenKey {
public:
    ~OpenKey() {
        if (key_) ::RegCloseKey(key_);
    }
    Status create(const std::wstring& path) {
        return statusOf(::RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                          KEY_READ | KEY_WRITE, nullptr, &key_, nullptr));
    }
    Status open(const std::wstring& path, REGSAM access) {
        return statusOf(::RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, access, &key_));
    }
    HKEY get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

}  // namespace

std::string storageRoot() { return "HKEY_CURRENT_USER"; }

std::string encodeName(const std::string& name) { return name; }

Status Key::create(const std::string& path, Key& key) {
    key.folder_.clear();
    const std::wstring wide = keyPath(path);
    if (wide.empty()) return kInvalidParameter;
    OpenKey hive;
    if (const Status status = hive.create(wide); status != kSuccess) return status;
    key.folder_ = narrow(wide);
    return kSuccess;
}

Status Key::open(const std::string& path, Key& key) {
    key.folder_.clear();
    const std::wstring wide = keyPath(path);
    if (wide.empty()) return kInvalidParameter;
    OpenKey hive;
    if (const Status status = hive.open(wide, KEY_READ); status != kSuccess) return status;
    key.folder_ = narrow(wide);
    return kSuccess;
}

Status Key::setValue(const std::string& name, ValueType type, const void* data, size_t size) const {
    if (!isOpen() || size > kMaxValueSize || (size > 0 && !data)) return kInvalidParameter;
    OpenKey hive;
    if (const Status status = hive.open(widen(folder_), KEY_SET_VALUE); status != kSuccess) return status;
    return statusOf(::RegSetValueExW(hive.get(), widen(name).c_str(), 0, type, static_cast<const BYTE*>(data),
                                     static_cast<DWORD>(size)));
}

Status Key::queryValue(const std::string& name, ValueType* type, std::vector<uint8_t>& data) const {
    data.clear();
    if (!isOpen()) return kInvalidParameter;
    OpenKey hive;
    if (const Status status = hive.open(widen(folder_), KEY_QUERY_VALUE); status != kSuccess) return status;
    const std::wstring wideName = widen(name);
    // The value may change size between asking and reading; ask again then.
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD kind = 0;
        DWORD size = 0;
        LSTATUS code = ::RegQueryValueExW(hive.get(), wideName.c_str(), nullptr, &kind, nullptr, &size);
        if (code != ERROR_SUCCESS) return statusOf(code);
        if (size > kMaxValueSize) return kMoreData;
        data.resize(size);
        code = ::RegQueryValueExW(hive.get(), wideName.c_str(), nullptr, &kind, data.data(), &size);
        if (code == ERROR_MORE_DATA) continue;
        if (code != ERROR_SUCCESS) {
            data.clear();
            return statusOf(code);
        }
        data.resize(size);
        if (type) *type = static_cast<ValueType>(kind);
        return kSuccess;
    }
    data.clear();
    return kMoreData;
}

Status Key::setText(const std::string& name, const std::string& text) const {
    const std::wstring wide = widen(text);
    return setValue(name, kText, wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
}

Status Key::queryText(const std::string& name, std::string& text) const {
    text.clear();
    std::vector<uint8_t> bytes;
    const Status status = queryValue(name, nullptr, bytes);
    if (status != kSuccess) return status;
    // Whatever the stored type says, the bytes are read as UTF-16 up to the first
    // terminator (an odd last byte is dropped).
    std::wstring wide(bytes.size() / sizeof(wchar_t), L'\0');
    std::copy_n(bytes.data(), wide.size() * sizeof(wchar_t), reinterpret_cast<uint8_t*>(wide.data()));
    wide.resize(std::min(wide.size(), wide.find(L'\0')));
    text = narrow(wide);
    return kSuccess;
}

}  // namespace QRTRegistry
