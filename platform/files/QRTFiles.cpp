/*
 * POSIX file helpers for atomic replacement of a file, bounded whole-file reads and directory
 * creation. writeAtomically writes into a hidden temporary beside the target, copies the target's
 * permission bits, then syncs, closes and renames it over the target before syncing the folder.
 * Any failure up to and including the rename removes the temporary and leaves the target
 * untouched. readWhole refuses non-regular or oversized files and stops reading once past the
 * limit. makeDirectories creates each prefix of a path in turn, treating an existing directory as
 * success.
 */
#include "QRTFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace QRTFiles {
namespace {

// Stores `what`, followed by the strerror text when code is nonzero; a null error pointer discards
// the message.
void setError(std::string* error, const char* what, int code) {
    if (!error) return;
    *error = what;
    if (code) {
        *error += ": ";
        *error += std::strerror(code);
    }
}

// Gives the folder to sync after the rename: "a.txt" gives ".", "/a.txt" gives "/", and
// "x/y/a.txt" gives "x/y".
std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool writeAll(int fd, const uint8_t* data, size_t size, int& code) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            // Interrupted before anything was written, so the same range is retried.
            if (errno == EINTR) continue;
            code = errno;
            return false;
        }
        // A write that moves zero bytes would loop forever, so it is reported as EIO.
        if (n == 0) {
            code = EIO;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Opens a fresh file next to `path`. The name starts with a dot and ends in ".tmp" so
// that folder scans (which look for visible names with a known extension) never list it.
int createTemporaryBeside(const std::string& path, std::string& tempPath, int& code) {
    const auto slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    // Seeded once per process; the pid plus random hex in the name keeps concurrent writers from
    // colliding.
    static std::mt19937 generator{std::random_device{}()};
    for (int attempt = 0; attempt < 32; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".%d.%08x.tmp", static_cast<int>(::getpid()),
                      static_cast<unsigned>(generator()));
        // For "dir/a.cfg" in process 123 this gives a name like "dir/.a.cfg.123.0000beef.tmp".
        tempPath = folder + "." + base + suffix;
        // O_EXCL makes a name clash fail with EEXIST instead of reusing someone else's file. Only
        // that error tries another name, up to 32 times.
        const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) return fd;
        if (errno != EEXIST) {
            code = errno;
            return -1;
        }
    }
    code = EEXIST;
    return -1;
}

}  // namespace

bool writeAtomically(const std::string& path, const void* data, size_t size, std::string* error) {
    // A trailing slash names a folder, so there is no file name to replace.
    if (path.empty() || path.back() == '/') {
        setError(error, "no file name", 0);
        return false;
    }
    int code = 0;
    std::string tempPath;
    const int fd = createTemporaryBeside(path, tempPath, code);
    if (fd < 0) {
        setError(error, "cannot create a file in the target folder", code);
        return false;
    }

    bool ok = writeAll(fd, static_cast<const uint8_t*>(data), size, code);
    const char* what = "cannot write";
    if (ok) {
        struct stat existing {};
        // An existing regular target's mode bits carry over; otherwise the temporary keeps 0666
        // minus the umask. A failure here is ignored.
        if (::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
            (void)::fchmod(fd, existing.st_mode & 07777);
        // The data must reach the disk before the rename, or a crash could leave the target name
        // on an empty or partial file.
        if (::fsync(fd) != 0) {
            ok = false;
            code = errno;
            what = "cannot flush";
        }
    }
    // Close runs even after an earlier failure, but its error is reported only when nothing failed
    // before it.
    if (::close(fd) != 0 && ok) {
        ok = false;
        code = errno;
        what = "cannot close";
    }
    // rename swaps the target in one step, so readers see either the old contents or the new ones.
    if (ok && ::rename(tempPath.c_str(), path.c_str()) != 0) {
        ok = false;
        code = errno;
        what = "cannot replace the target";
    }
    if (!ok) {
        ::unlink(tempPath.c_str());
        setError(error, what, code);
        return false;
    }
    // Make the rename itself durable; failing here does not undo a completed write.
    const int dirFd = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        (void)::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

bool readWhole(const std::string& path, std::vector<uint8_t>& out, size_t maxSize) {
    out.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    // Checking st_size first refuses large files without reading them.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || static_cast<uint64_t>(info.st_size) > maxSize) {
        ::close(fd);
        return false;
    }
    // Read to the end rather than trusting fstat, stopping one byte past the limit.
    size_t have = 0;
    for (;;) {
        // The buffer grows in 64 KiB steps whenever less than 4 KiB is free, capped at maxSize +
        // 1. With maxSize 100 the buffer is 101 bytes, and filling all 101 proves the file grew
        // past the limit after fstat.
        if (out.size() - have < 4096) out.resize(std::min(maxSize + 1, have + 65536));
        // A full buffer at the cap means the limit was passed, so reading stops.
        if (have == out.size()) break;
        const ssize_t n = ::read(fd, out.data() + have, out.size() - have);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            out.clear();
            return false;
        }
        if (n == 0) break;
        have += static_cast<size_t>(n);
    }
    ::close(fd);
    if (have > maxSize) {
        out.clear();
        return false;
    }
    out.resize(have);
    return true;
}

bool makeDirectory(const std::string& path, unsigned mode) {
    if (::mkdir(path.c_str(), static_cast<mode_t>(mode)) == 0) return true;
    // An existing path counts as success only if it is a directory, not a file of that name.
    return errno == EEXIST && isDirectory(path);
}

bool makeDirectories(const std::string& path, unsigned mode) {
    if (path.empty()) return false;
    // Creates each prefix that ends before a slash, then the whole path, so "a/b/c" makes "a",
    // "a/b" and "a/b/c". A leading slash and doubled or trailing slashes never produce an empty or
    // repeated prefix.
    for (size_t pos = 1; pos <= path.size(); ++pos) {
        if (pos == path.size() || path[pos] == '/') {
            if (path[pos - 1] == '/') continue;
            if (!makeDirectory(path.substr(0, pos), mode)) return false;
        }
    }
    return true;
}

bool isDirectory(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace QRTFiles
