/*
 * Implements the registry Key on top of ordinary files. folderForPath turns a key path into a
 * folder under storageRoot(). create makes that folder with mode 0700, while open only accepts a
 * folder that already exists. A Key holds nothing but that folder, so setValue and queryValue
 * return kInvalidParameter until create or open succeeds. setValue frames the bytes with magic,
 * type, length and CRC, then writes them atomically. queryValue reports any framing mismatch as
 * kNotFound.
 */
#include "QRTRegistry.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <strings.h>
#include <unistd.h>
#include <zlib.h>

#include "QRTFiles.h"

namespace QRTRegistry {
namespace {

constexpr char kFileMagic[4] = {'Q', 'R', 'G', '1'};
// Twelve header bytes: four magic, four type, four length.
constexpr size_t kFileHeadSize = 12;
constexpr size_t kFileTailSize = 4;

// Little-endian: 0x01020304 is stored as 04 03 02 01, matching getU32.
void putU32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

uint32_t getU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

uint32_t checksum(const uint8_t* data, size_t size) {
    // zlib's crc32 is seeded with its own initial value; the uInt cast cannot truncate, since
    // sizes stay near kMaxValueSize.
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, data, static_cast<uInt>(size));
    return static_cast<uint32_t>(crc);
}

bool isPlainNameByte(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    // strchr matches the terminator when c is '\0', so that byte has to be ruled out explicitly.
    return std::strchr(" _-.,:;+=@()", c) != nullptr && c != '\0';
}

std::string homeFolder() {
    // HOME is tried first and the password database second; an empty result makes storageRoot()
    // empty too.
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir && *entry->pw_dir) return entry->pw_dir;
    return {};
}

// "SOFTWARE\Maker\Key" -> "<root>/Maker/Key"; empty when the path names nothing.
std::string folderForPath(const std::string& path) {
    // Example: "software//Maker/Key/" splits on both separators and skips empty parts. It drops
    // only the first component, matched case-insensitively as "SOFTWARE", and gives
    // "<root>/Maker/Key". A path of just "SOFTWARE" leaves nothing, so the result is empty.
    const std::string root = storageRoot();
    if (root.empty()) return {};
    std::string folder = root;
    bool first = true;
    bool any = false;
    size_t start = 0;
    // The <= makes the text after the last separator count as a part; start then moves past the
    // end and the loop stops.
    while (start <= path.size()) {
        size_t end = path.find_first_of("\\/", start);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(start, end - start);
        start = end + 1;
        if (part.empty()) continue;
        const bool isSoftware = strcasecmp(part.c_str(), "SOFTWARE") == 0;
        if (first && isSoftware) {
            first = false;
            continue;
        }
        first = false;
        folder += "/" + encodeName(part);
        any = true;
    }
    return any ? folder : std::string();
}

}  // namespace

std::string storageRoot() {
    // A relative XDG_CONFIG_HOME is ignored, and the home fallback is used instead.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/') return config;
    const std::string home = homeFolder();
    return home.empty() ? std::string() : home + "/.config";
}

std::string encodeName(const std::string& name) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        // Example: ".hidden" becomes "%2Ehidden" and "a/b" becomes "a%2Fb", so a value name never
        // contains a separator.
        if (isPlainNameByte(c) && !(i == 0 && c == '.')) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    // An empty name becomes "%". No other name encodes to that, because every '%' the encoder
    // writes is followed by two hex digits.
    if (out.empty()) out = "%";
    return out;
}

Status Key::create(const std::string& path, Key& key) {
    key.folder_.clear();
    const std::string folder = folderForPath(path);
    if (folder.empty()) return kInvalidParameter;
    // Any failure to make the folders is reported as kAccessDenied, whatever its cause.
    if (!QRTFiles::makeDirectories(folder, 0700)) return kAccessDenied;
    key.folder_ = folder;
    return kSuccess;
}

Status Key::open(const std::string& path, Key& key) {
    key.folder_.clear();
    const std::string folder = folderForPath(path);
    if (folder.empty()) return kInvalidParameter;
    if (!QRTFiles::isDirectory(folder)) return kNotFound;
    key.folder_ = folder;
    return kSuccess;
}

Status Key::setValue(const std::string& name, ValueType type, const void* data, size_t size) const {
    // Null data is accepted only for a zero-length value.
    if (!isOpen() || size > kMaxValueSize || (size > 0 && !data)) return kInvalidParameter;
    std::vector<uint8_t> file(kFileHeadSize + size + kFileTailSize);
    std::memcpy(file.data(), kFileMagic, 4);
    putU32(file.data() + 4, type);
    putU32(file.data() + 8, static_cast<uint32_t>(size));
    if (size) std::memcpy(file.data() + kFileHeadSize, data, size);
    // The checksum starts at offset 4, so it covers type, length and bytes but not the magic.
    putU32(file.data() + kFileHeadSize + size, checksum(file.data() + 4, 8 + size));
    const std::string path = folder_ + "/" + encodeName(name);
    // A rewrite keeps the old file's permissions, and the writer refuses a file its owner may
    // not write; a value file left at mode 000 would then never be written or read back. Our
    // own value files are always the owner's to read and write, so give that back first.
    struct stat st {};
    // lstat does not follow a symlink, so only a regular file at this name has its mode restored.
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0600) != 0600)
        (void)::chmod(path.c_str(), (st.st_mode & 07777) | 0600);
    if (!QRTFiles::writeAtomically(path, file.data(), file.size())) return kAccessDenied;
    return kSuccess;
}

Status Key::queryValue(const std::string& name, ValueType* type, std::vector<uint8_t>& data) const {
    data.clear();
    if (!isOpen()) return kInvalidParameter;
    std::vector<uint8_t> file;
    // A file above the limit fails to read and counts as absent.
    if (!QRTFiles::readWhole(folder_ + "/" + encodeName(name), file, kFileHeadSize + kMaxValueSize + kFileTailSize))
        return kNotFound;
    if (file.size() < kFileHeadSize + kFileTailSize || std::memcmp(file.data(), kFileMagic, 4) != 0)
        return kNotFound;
    const uint32_t length = getU32(file.data() + 8);
    // The size check above keeps this subtraction from wrapping. A 5-byte value makes a 21-byte
    // file; if that file is cut to 20 bytes, its length field of 5 no longer matches and the value
    // reads as absent.
    if (length != file.size() - kFileHeadSize - kFileTailSize) return kNotFound;
    if (getU32(file.data() + kFileHeadSize + length) != checksum(file.data() + 4, 8 + length)) return kNotFound;
    // The stored type is passed back as it is, without checking it against kText or kBinary.
    if (type) *type = static_cast<ValueType>(getU32(file.data() + 4));
    data.assign(file.begin() + kFileHeadSize, file.begin() + kFileHeadSize + length);
    return kSuccess;
}

Status Key::setText(const std::string& name, const std::string& text) const {
    return setValue(name, kText, text.data(), text.size());
}

Status Key::queryText(const std::string& name, std::string& text) const {
    std::vector<uint8_t> bytes;
    const Status status = queryValue(name, nullptr, bytes);
    if (status != kSuccess) return status;
    // The bytes are copied unchanged, and the stored type is never checked, so a binary value also
    // reads back as text.
    text.assign(bytes.begin(), bytes.end());
    return kSuccess;
}

}  // namespace QRTRegistry
