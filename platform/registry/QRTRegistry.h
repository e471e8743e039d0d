#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The current user's registry hive. On Windows (QRTRegistryWindows.cpp) it is the real
// HKEY_CURRENT_USER: keys and values are exactly the paths and names given here, text is
// REG_SZ in UTF-16. Elsewhere (QRTRegistryPosix.cpp) a stand-in: a key path such as
// "SOFTWARE\Vantreel\QRTVLME1" maps to the folder
//   $XDG_CONFIG_HOME/Vantreel/QRTVLME1/   ($XDG_CONFIG_HOME defaults to ~/.config)
// (a leading "SOFTWARE" component is dropped, so the first folder is the maker's), and
// every value is one small file in that folder named after the value. A value file is
//   "QRG1", type (u32 LE), length (u32 LE), the bytes, CRC-32 of type+length+bytes (u32 LE)
// and is replaced atomically, so two processes writing the same value leave one of the
// two complete values behind. A file that is short, too long or fails its check reads
// as absent.
namespace QRTRegistry {

// Status codes as the registry calls report them (0 success).
enum Status : int32_t {
    kSuccess = 0,
    kNotFound = 2,
    kAccessDenied = 5,
    kInvalidParameter = 87,
    kMoreData = 234,
};

enum ValueType : uint32_t {
    kText = 1,    // text; UTF-16 with a terminator on Windows, UTF-8 without one in the stand-in
    kBinary = 3,  // raw bytes
};

// Largest value the stand-in stores or reads.
inline constexpr size_t kMaxValueSize = 1u << 20;

class Key {
public:
    // Opens the key, creating missing levels (like RegCreateKeyEx).
    static Status create(const std::string& path, Key& key);
    // Opens an existing key (like RegOpenKeyEx).
    static Status open(const std::string& path, Key& key);

    bool isOpen() const { return !folder_.empty(); }
    const std::string& folder() const { return folder_; }

    Status setValue(const std::string& name, ValueType type, const void* data, size_t size) const;
    // `type` may be null; the value's bytes replace `data`.
    Status queryValue(const std::string& name, ValueType* type, std::vector<uint8_t>& data) const;

    Status setBinary(const std::string& name, const void* data, size_t size) const {
        return setValue(name, kBinary, data, size);
    }
    // `text` is UTF-8; stored as the platform keeps text (see kText).
    Status setText(const std::string& name, const std::string& text) const;
    Status queryText(const std::string& name, std::string& text) const;

private:
    std::string folder_;
};

// The folder the stand-in hive lives in ("HKEY_CURRENT_USER" on Windows), or "" when neither XDG_CONFIG_HOME nor a home folder
// can be found. Read anew on every call so a process (or test) may redirect it.
std::string storageRoot();

// The stand-in's file name for a value name (unchanged on Windows): bytes other than letters, digits and
// " _-.,:;+=@()" become %XX, as does a leading dot, so no value name can leave the
// key's folder or hide as a dot file.
std::string encodeName(const std::string& name);

}  // namespace QRTRegistry
