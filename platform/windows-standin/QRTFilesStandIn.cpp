// A minimal Windows stand-in for platform/files (QRTFiles.h) so the plug-ins link until the
// real Windows platform layer (UTF-16 paths, MoveFileExW) replaces it: see WINDOWS-TODO.md.
#include "QRTFiles.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace QRTFiles {

namespace {
// The counter, joined with the process id, gives each temporary name this process opens its own
// number, and the atomic increment keeps two threads from drawing the same one.
std::atomic<unsigned> gCounter{0};
// Reads errno, so it must run before any other call that could change errno; with a null error
// pointer the message is dropped.
void setError(std::string* error, const std::string& what) {
    if (error) *error = what + ": " + std::strerror(errno);
}
}  // namespace

OutputFile::~OutputFile() { discard(); }

// Calling discard first drops any unfinished earlier file, so one object can be opened again; for
// path "a.bin", pid 1234 and counter 0 the temporary is "a.bin.tmp1234-0", and _O_EXCL makes
// creation fail if that name already exists.
bool OutputFile::open(const std::string& path, std::string* error, Existing existing) {
    discard();
    target_ = path;
    existing_ = existing;
    existed_ = isRegularFile(path);
    temp_ = path + ".tmp" + std::to_string(_getpid()) + "-" + std::to_string(gCounter++);
    fd_ = ::_open(temp_.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd_ < 0) {
        setError(error, "cannot create " + temp_);
        return false;
    }
    finished_ = false;
    return true;
}

bool OutputFile::write(const void* data, size_t size, std::string* error) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        // Writes pieces of at most 2^30 bytes because _write takes an unsigned count; a short
        // write moves p forward and loops, and a zero or negative return stops.
        const int n = ::_write(fd_, p, static_cast<unsigned>(std::min<size_t>(size, 1u << 30)));
        if (n <= 0) {
            setError(error, "cannot write " + temp_);
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool OutputFile::finish(std::string* error) {
    if (fd_ < 0) return false;
    // The descriptor is marked closed even on failure so that discard never closes it a second
    // time.
    if (::_commit(fd_) != 0 || ::_close(fd_) != 0) {
        fd_ = -1;
        setError(error, "cannot write " + temp_);
        return false;
    }
    fd_ = -1;
    finished_ = true;
    return true;
}

bool OutputFile::commit(std::string* error) {
    // With Keep, an existing target gives EEXIST and the temporary stays behind until discard or
    // the destructor removes it.
    if (!finished_ && !finish(error)) return false;
    std::error_code ec;
    if (existing_ == Existing::Keep && std::filesystem::exists(target_, ec)) {
        errno = EEXIST;
        setError(error, target_);
        return false;
    }
    std::filesystem::rename(temp_, target_, ec);
    if (ec) {
        if (error) *error = "cannot replace " + target_ + ": " + ec.message();
        return false;
    }
    // Once the file sits at the target, an empty temp_ keeps discard from deleting it.
    temp_.clear();
    return true;
}

void OutputFile::discard() noexcept {
    if (fd_ >= 0) ::_close(fd_);
    fd_ = -1;
    if (!temp_.empty()) ::remove(temp_.c_str());
    temp_.clear();
    finished_ = false;
}

bool writeAtomically(const std::string& path, const void* data, size_t size, std::string* error) {
    OutputFile f;
    // A failed step leaves the temporary for f's destructor to remove.
    return f.open(path, error) && f.write(data, size, error) && f.commit(error);
}

void removeTemporaryFiles() noexcept {}

bool readWhole(const std::string& path, std::vector<uint8_t>& out, size_t maxSize) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    out.clear();
    uint8_t buffer[65536];
    size_t n;
    bool ok = true;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        // With maxSize 100000 and a 131072-byte file, the first 65536-byte chunk fits and the
        // second would reach 131072, so the read stops and returns false, with out holding partial
        // data.
        if (out.size() + n > maxSize) {
            ok = false;
            break;
        }
        out.insert(out.end(), buffer, buffer + n);
    }
    ok = ok && !std::ferror(f);
    std::fclose(f);
    return ok;
}

bool makeDirectory(const std::string& path, unsigned) {
    std::error_code ec;
    std::filesystem::create_directory(path, ec);
    // An existing directory also counts as success; the mode argument is ignored.
    return !ec && isDirectory(path);
}

bool makeDirectories(const std::string& path, unsigned) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    // Only whether the path is a directory afterwards decides the result.
    return isDirectory(path);
}

bool isDirectory(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
}

bool isRegularFile(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

}  // namespace QRTFiles
