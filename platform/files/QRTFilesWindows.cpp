// The file layer on Windows: every path is converted from UTF-8 to UTF-16 and handed to
// the wide Win32 calls, so user, folder and preset names in any script work (the narrow
// C-runtime calls would go through the ANSI code page and lose them).
#include "QRTFiles.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <random>

#include "QRTWideText.h"

namespace QRTFiles {
namespace {

using QRTWideText::narrow;
using QRTWideText::widen;

// Turns a Win32 error code into UTF-8 text. The system allocates the wide buffer, which LocalFree
// releases. Trailing line breaks and periods are trimmed so the text can follow "what: " on one
// line. When the system has no text, the result is "error " and the number.
std::string systemMessage(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                         FORMAT_MESSAGE_IGNORE_INSERTS,
                                     nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = n && text ? narrow(std::wstring(text, n)) : "error " + std::to_string(code);
    if (text) ::LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.'))
        message.pop_back();
    return message;
}

// Fills `error` only when the caller passed one. A zero code adds no system text, which is how the
// refusals decided here (folder, read-only, exists) are worded.
void setError(std::string* error, const std::string& what, DWORD code) {
    if (!error) return;
    *error = what;
    if (code) *error += ": " + systemMessage(code);
}

// Both separators count: Win32 accepts either, and callers may mix them.
bool isSeparator(char c) { return c == '/' || c == '\\'; }

// Keeps the separator of a root so the result still names it. "/a" gives "/", "C:/a.qrt" gives
// "C:/", "C:/x/a.qrt" gives "C:/x", and a bare name gives ".".
std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of("/\\");
    if (slash == std::string::npos) return ".";
    if (slash == 0 || (slash == 2 && path[1] == ':')) return path.substr(0, slash + 1);
    return path.substr(0, slash);
}

// Temporary files a console stop (Ctrl+C) may have to remove; fixed slots, as on POSIX.
struct TemporarySlot {
    // `used` claims the slot; `ready` is set only after the name is copied, so the clean-up never
    // reads a half-written name.
    std::atomic<bool> used{false};
    std::atomic<bool> ready{false};
    wchar_t path[MAX_PATH * 4] = {};
};
TemporarySlot gTemporaries[16];

// Claims the first free slot by compare-exchange, so two threads never share one. It copies the
// name with its terminator, then marks the slot ready. A name too long for the slot, or all 16
// slots busy, gives -1; the file then works but the stop clean-up does not cover it.
int registerTemporary(const std::wstring& path) {
    // `>=` keeps room for the terminating zero.
    if (path.size() >= std::size(TemporarySlot{}.path)) return -1;
    for (int i = 0; i < static_cast<int>(std::size(gTemporaries)); ++i) {
        bool expected = false;
        if (!gTemporaries[i].used.compare_exchange_strong(expected, true)) continue;
        std::copy(path.c_str(), path.c_str() + path.size() + 1, gTemporaries[i].path);
        gTemporaries[i].ready.store(true);
        return i;
    }
    return -1;
}

// Clears `ready` before `used`, so the clean-up stops listing the slot before another thread can
// claim it and overwrite the name.
void unregisterTemporary(int slot) {
    if (slot < 0) return;
    gTemporaries[slot].ready.store(false);
    gTemporaries[slot].used.store(false);
}

// INVALID_FILE_ATTRIBUTES when the path cannot be queried; every caller here takes that as absent.
DWORD attributesOf(const std::string& path) { return ::GetFileAttributesW(widen(path).c_str()); }

// A short hidden name in the target's folder; no ".qrt" ending, so scans never list it.
HANDLE createTemporaryIn(const std::string& folder, std::string& tempPath, DWORD& code) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<size_t> pick(0, sizeof kLetters - 2);
    // Up to 64 random names are tried. CREATE_NEW fails on an existing name, so a clash only costs
    // another try. Any other failure ends the search at once with its code.
    for (int attempt = 0; attempt < 64; ++attempt) {
        std::string name = ".tmp";
        for (int i = 0; i < 8; ++i) name += kLetters[pick(generator)];
        tempPath = folder + (isSeparator(folder.back()) ? "" : "/") + name;
        const HANDLE h = ::CreateFileW(widen(tempPath).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) return h;
        code = ::GetLastError();
        if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) return INVALID_HANDLE_VALUE;
    }
    code = ERROR_FILE_EXISTS;
    return INVALID_HANDLE_VALUE;
}

// The handle stays owned by the descriptor, so it is closed through _close, not CloseHandle.
HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

}  // namespace

// ---------------------------------------------------------------- OutputFile

OutputFile::~OutputFile() { discard(); }

// Refuses folders and read-only targets, then creates the temporary beside `path` as given and
// wraps its handle in a C-runtime descriptor for fd(). The earlier discard() drops any unfinished
// output from a previous open, so an OutputFile can be reused.
bool OutputFile::open(const std::string& path, std::string* error, Existing existing) {
    discard();
    target_.clear();
    existing_ = existing;
    existed_ = false;
    direct_ = false;
    if (path.empty() || isSeparator(path.back())) {
        setError(error, "no file name", 0);
        return false;
    }
    const DWORD attributes = attributesOf(path);
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (exists && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        setError(error, "'" + path + "' is a folder", 0);
        return false;
    }
    if (exists && (attributes & FILE_ATTRIBUTE_READONLY)) {
        setError(error, "'" + path + "' is read-only; not replacing it", 0);
        return false;
    }
    target_ = path;
    DWORD code = 0;
    std::string tempPath;
    const HANDLE h = createTemporaryIn(folderOf(path), tempPath, code);
    if (h == INVALID_HANDLE_VALUE) {
        setError(error, "cannot create a file in '" + folderOf(path) + "'", code);
        return false;
    }
    // Until this succeeds the handle is still ours alone, hence CloseHandle and deleting the empty
    // temporary on failure.
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        ::CloseHandle(h);
        ::DeleteFileW(widen(tempPath).c_str());
        setError(error, "cannot create a file in '" + folderOf(path) + "'", 0);
        return false;
    }
    fd_ = fd;
    temp_ = tempPath;
    // Registration comes last; a -1 slot only leaves the file out of the stop clean-up.
    slot_ = registerTemporary(widen(temp_));
    return true;
}

// Writes in chunks of at most 1 GiB because WriteFile takes a 32-bit count: 3 GiB goes as at least
// three calls. A zero-byte result counts as failure so the loop cannot spin.
bool OutputFile::write(const void* data, size_t size, std::string* error) {
    if (fd_ < 0) {
        setError(error, "not open", 0);
        return false;
    }
    auto* bytes = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(handleOf(fd_), bytes, chunk, &written, nullptr) || written == 0) {
            setError(error, "cannot write '" + target_ + "'", ::GetLastError());
            return false;
        }
        bytes += written;
        size -= written;
    }
    return true;
}

// FlushFileBuffers puts the bytes on the disk before commit() renames, so the target never names a
// short file. Any failure discards the temporary. `finished_` makes the call from commit() a no-op
// after an explicit finish().
bool OutputFile::finish(std::string* error) {
    if (finished_) return true;
    if (fd_ < 0) {
        setError(error, "not open", 0);
        return false;
    }
    DWORD code = 0;
    bool ok = ::FlushFileBuffers(handleOf(fd_)) != 0;
    if (!ok) code = ::GetLastError();
    if (::_close(fd_) != 0 && ok) ok = false;
    fd_ = -1;
    if (!ok) {
        discard();
        setError(error, "cannot write '" + target_ + "'", code);
        return false;
    }
    finished_ = true;
    return true;
}

bool OutputFile::commit(std::string* error) {
    if (!finish(error)) return false;
    // Reset so a later open, write and commit cycle flushes again.
    finished_ = false;
    // One call replaces (or, for Keep, refuses an existing target) and returns only when
    // the rename is on the disk.
    DWORD flags = MOVEFILE_WRITE_THROUGH;
    if (existing_ == Existing::Replace) flags |= MOVEFILE_REPLACE_EXISTING;
    if (!::MoveFileExW(widen(temp_).c_str(), widen(target_).c_str(), flags)) {
        const DWORD code = ::GetLastError();
        // Deletes the temporary before reporting; the target is untouched by a failed MoveFileExW.
        discard();
        if (existing_ == Existing::Keep && (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS)) {
            existed_ = true;
            setError(error, "'" + target_ + "' exists", 0);
        } else {
            setError(error, (existing_ == Existing::Keep ? "cannot create '" : "cannot replace '") + target_ + "'",
                     code);
        }
        return false;
    }
    unregisterTemporary(slot_);
    slot_ = -1;
    temp_.clear();
    return true;
}

// The descriptor is closed before the delete, because the temporary was opened without delete
// sharing and cannot be removed while open. Each step checks and resets its own state, so repeated
// calls, including from the destructor, do nothing more.
void OutputFile::discard() noexcept {
    finished_ = false;
    if (fd_ >= 0) ::_close(fd_);
    fd_ = -1;
    if (!temp_.empty()) ::DeleteFileW(widen(temp_).c_str());
    temp_.clear();
    unregisterTemporary(slot_);
    slot_ = -1;
    direct_ = false;
}

// Reads only the fixed slots and allocates nothing; only slots marked ready are deleted.
void removeTemporaryFiles() noexcept {
    for (TemporarySlot& slot : gTemporaries)
        if (slot.ready.load()) ::DeleteFileW(slot.path);
}

// Each step runs only if the one before succeeded and leaves its reason in `error`. The destructor
// of `file` removes the temporary after any failure.
bool writeAtomically(const std::string& path, const void* data, size_t size, std::string* error) {
    OutputFile file;
    return file.open(path, error) && file.write(data, size, error) && file.commit(error);
}

bool readWhole(const std::string& path, std::vector<uint8_t>& out, size_t maxSize) {
    out.clear();
    // Shared for writing and deleting: another instance replacing the file meanwhile is
    // not disturbed, and we read the old or the new content whole.
    const HANDLE h = ::CreateFileW(widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    // Only files on a disk: a console, pipe or other device could block or never end.
    BY_HANDLE_FILE_INFORMATION info{};
    // Rejects anything that is not a disk file or is larger than `maxSize` before reading a byte.
    if (::GetFileType(h) != FILE_TYPE_DISK || !::GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
        ((static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow) > maxSize) {
        ::CloseHandle(h);
        return false;
    }
    // Grows the buffer by 64 KiB but never past maxSize + 1, so a file that grew after the check
    // is caught. With maxSize 100 the buffer is 101 bytes; reading all 101 leaves have > maxSize
    // and the call fails.
    size_t have = 0;
    for (;;) {
        if (out.size() - have < 4096) out.resize(std::min(maxSize + 1, have + 65536));
        if (have == out.size()) break;
        DWORD got = 0;
        // ReadFile takes a 32-bit count, so one call asks for at most 1 GiB.
        const DWORD want = static_cast<DWORD>(std::min<size_t>(out.size() - have, 1u << 30));
        if (!::ReadFile(h, out.data() + have, want, &got, nullptr)) {
            ::CloseHandle(h);
            out.clear();
            return false;
        }
        if (got == 0) break;
        have += got;
    }
    ::CloseHandle(h);
    if (have > maxSize) {
        out.clear();
        return false;
    }
    out.resize(have);
    return true;
}

// An existing folder may answer access denied instead of already exists; either counts as success
// only when isDirectory confirms a folder is there.
bool makeDirectory(const std::string& path, unsigned /*mode: Windows folders inherit their rights*/) {
    if (::CreateDirectoryW(widen(path).c_str(), nullptr)) return true;
    const DWORD code = ::GetLastError();
    return (code == ERROR_ALREADY_EXISTS || code == ERROR_ACCESS_DENIED) && isDirectory(path);
}

// Starts past the root, so "C:/a/b" creates "C:/a" then "C:/a/b". For "//srv/share/x" it starts
// after "//srv/share/".
bool makeDirectories(const std::string& path, unsigned mode) {
    if (path.empty()) return false;
    // Never try to create the root: "C:", "\\server\share" or a leading separator.
    size_t first = 1;
    if (path.size() >= 2 && path[1] == ':') {
        first = 3;
    } else if (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1])) {
        const size_t server = path.find_first_of("/\\", 2);
        const size_t share = server == std::string::npos ? std::string::npos : path.find_first_of("/\\", server + 1);
        first = share == std::string::npos ? path.size() : share + 1;
    }
    for (size_t pos = first; pos <= path.size(); ++pos) {
        if (pos == path.size() || isSeparator(path[pos])) {
            // A doubled separator, as in "a//b", ends no new level and is skipped.
            if (isSeparator(path[pos - 1])) continue;
            if (!makeDirectory(path.substr(0, pos), mode)) return false;
        }
    }
    // The final answer comes from looking, not from the last call's result.
    return isDirectory(path);
}

bool isDirectory(const std::string& path) {
    const DWORD attributes = attributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Anything without the folder or device attribute counts as a file.
bool isRegularFile(const std::string& path) {
    const DWORD attributes = attributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES &&
           !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
}

bool pathExists(const std::string& path) { return attributesOf(path) != INVALID_FILE_ATTRIBUTES; }

bool listFolder(const std::string& folder, const std::function<bool(const std::string& name, EntryKind kind)>& visit) {
    WIN32_FIND_DATAW item{};
    const std::string pattern = folder + (folder.empty() || isSeparator(folder.back()) ? "*" : "/*");
    const HANDLE find = ::FindFirstFileExW(widen(pattern).c_str(), FindExInfoBasic, &item, FindExSearchNameMatch,
                                           nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) return false;
    do {
        EntryKind kind = EntryKind::File;
        if (item.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            kind = EntryKind::Folder;
        else if (item.dwFileAttributes & FILE_ATTRIBUTE_DEVICE)
            kind = EntryKind::Other;
        if (!visit(narrow(item.cFileName), kind)) break;
    } while (::FindNextFileW(find, &item));
    ::FindClose(find);
    return true;
}

// Finds the module holding this very function, so a plug-in library gets its own folder, not the
// host's. The unchanged reference count means nothing has to be released.
std::string moduleFolder() {
    HMODULE module = nullptr;
    if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              reinterpret_cast<LPCWSTR>(&moduleFolder), &module))
        return {};
    std::wstring file(MAX_PATH, L'\0');
    // A result equal to the buffer size means the name was cut short, so the buffer doubles and
    // the call repeats: 260, 520, 1040 characters and so on.
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(module, file.data(), static_cast<DWORD>(file.size()));
        if (n == 0) return {};
        if (n < file.size()) {
            file.resize(n);
            break;
        }
        file.resize(file.size() * 2);
    }
    std::string path = narrow(file);
    std::replace(path.begin(), path.end(), '\\', '/');
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Any failed query reports ENOENT, since the Win32 error is not an errno. Only Missing, Link,
// Folder, Device and File come back here; Link only when `followLinks` is false.
NodeKind nodeKind(const std::string& path, bool followLinks) {
    const DWORD attributes = attributesOf(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        errno = ENOENT;
        return NodeKind::Missing;
    }
    if (!followLinks && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return NodeKind::Link;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return NodeKind::Folder;
    if (attributes & FILE_ATTRIBUTE_DEVICE) return NodeKind::Device;
    return NodeKind::File;
}

// Opening with no access rights and backup semantics lets folders be opened as well as files.
std::string realPath(const std::string& path) {
    // The final path of what the name leads to, links and junctions resolved, without the
    // "\\?\" prefix the call adds.
    const HANDLE h = ::CreateFileW(widen(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        errno = ENOENT;
        return {};
    }
    std::wstring out(MAX_PATH, L'\0');
    DWORD n = ::GetFinalPathNameByHandleW(h, out.data(), static_cast<DWORD>(out.size()), FILE_NAME_NORMALIZED);
    // When the buffer is too small the call returns the size it needs, so one retry with that size
    // follows.
    if (n >= out.size()) {
        out.resize(n + 1);
        n = ::GetFinalPathNameByHandleW(h, out.data(), static_cast<DWORD>(out.size()), FILE_NAME_NORMALIZED);
    }
    ::CloseHandle(h);
    if (n == 0 || n >= out.size()) {
        errno = ENOENT;
        return {};
    }
    out.resize(n);
    // "\\?\UNC\server\share" becomes "\\server\share" and "\\?\C:\x" becomes "C:\x"; the
    // separators then turn into '/'.
    if (out.rfind(L"\\\\?\\UNC\\", 0) == 0)
        out = L"\\\\" + out.substr(8);
    else if (out.rfind(L"\\\\?\\", 0) == 0)
        out = out.substr(4);
    std::string text = narrow(out);
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

// One MoveFileExW call. Without `replace` the system itself refuses an existing `to`, so the check
// and the rename cannot be split. Both "exists" codes set `exists`.
bool renameFile(const std::string& from, const std::string& to, bool replace, std::string* reason, bool* exists) {
    if (exists) *exists = false;
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    if (::MoveFileExW(widen(from).c_str(), widen(to).c_str(), flags)) return true;
    const DWORD code = ::GetLastError();
    if (exists && (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS)) *exists = true;
    if (reason) *reason = systemMessage(code);
    return false;
}

// Asks the shell for the Documents known folder and turns it into '/' form. CoTaskMemFree is
// called even when the lookup failed, which it accepts. Trailing separators are trimmed but never
// below three characters, so "C:/" stays a root.
std::string documentsFolder() {
    PWSTR folder = nullptr;
    std::string path;
    if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_Documents, KF_FLAG_DEFAULT, nullptr, &folder)) && folder)
        path = narrow(folder);
    ::CoTaskMemFree(folder);
    // The rest of the code joins and splits paths at '/', which every Win32 call accepts.
    std::replace(path.begin(), path.end(), '\\', '/');
    while (path.size() > 3 && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace QRTFiles
