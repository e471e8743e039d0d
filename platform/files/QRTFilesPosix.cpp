#include "QRTFiles.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <random>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace QRTFiles {
namespace {

void setError(std::string* error, const std::string& what, int code) {
    if (!error) return;
    *error = what;
    if (code) {
        *error += ": ";
        *error += std::strerror(code);
    }
}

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
            if (errno == EINTR) continue;
            code = errno;
            return false;
        }
        if (n == 0) {
            code = EIO;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Temporary files that a signal handler may have to remove. Fixed slots, so that
// registering needs no allocation and the handler reads only plain memory.
struct TemporarySlot {
    std::atomic<bool> used{false};
    std::atomic<bool> ready{false};
    char path[PATH_MAX] = {};
};
TemporarySlot gTemporaries[16];

int registerTemporary(const std::string& path) {
    if (path.size() >= PATH_MAX) return -1;
    for (int i = 0; i < static_cast<int>(std::size(gTemporaries)); ++i) {
        bool expected = false;
        if (!gTemporaries[i].used.compare_exchange_strong(expected, true)) continue;
        std::memcpy(gTemporaries[i].path, path.c_str(), path.size() + 1);
        gTemporaries[i].ready.store(true);
        return i;
    }
    return -1;  // more open at once than slots: only the signal clean-up misses it
}

void unregisterTemporary(int slot) {
    if (slot < 0) return;
    gTemporaries[slot].ready.store(false);
    gTemporaries[slot].used.store(false);
}

// Follows symbolic links from `path` to the name that finally holds (or will hold) the
// file, so replacing it keeps the links and puts the new file in the target's folder.
bool resolveLinks(const std::string& path, std::string& resolved, int& code) {
    resolved = path;
    for (int depth = 0; depth < 40; ++depth) {
        struct stat info {};
        if (::lstat(resolved.c_str(), &info) != 0) {
            if (errno == ENOENT) return true;  // a new file (perhaps a dangling link's target)
            code = errno;
            return false;
        }
        if (!S_ISLNK(info.st_mode)) return true;
        char buffer[PATH_MAX];
        const ssize_t n = ::readlink(resolved.c_str(), buffer, sizeof buffer - 1);
        if (n <= 0) {
            code = n < 0 ? errno : EINVAL;
            return false;
        }
        const std::string link(buffer, static_cast<size_t>(n));
        resolved = link[0] == '/' ? link : folderOf(resolved) + "/" + link;
    }
    code = ELOOP;
    return false;
}

// Whether this process may write the existing file. Root may write anything, but a
// file nobody may write says "leave me alone" and is refused for root as well.
bool mayWrite(const std::string& path, const struct stat& info) {
    if (::geteuid() == 0) return (info.st_mode & 0222) != 0;
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

// Creates a new file with a short name in `folder`: the name must leave room when the
// target's own name is near the 255-byte limit. It starts with a dot and has no known
// extension, so folder scans never list it. Mode 0666 lets the umask decide.
int createTemporaryIn(const std::string& folder, std::string& tempPath, int& code) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<size_t> pick(0, sizeof kLetters - 2);
    for (int attempt = 0; attempt < 64; ++attempt) {
        std::string name = ".tmp";
        for (int i = 0; i < 8; ++i) name += kLetters[pick(generator)];
        tempPath = folder + "/" + name;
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

// Holds the stop signals (those whose handlers remove unfinished temporary files) for
// its lifetime; one arriving meanwhile is delivered when it ends.
class StopSignalsHeld {
public:
    StopSignalsHeld() {
        sigset_t stops;
        sigemptyset(&stops);
        for (const int s : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) sigaddset(&stops, s);
        pthread_sigmask(SIG_BLOCK, &stops, &previous_);
    }
    ~StopSignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    StopSignalsHeld(const StopSignalsHeld&) = delete;
    StopSignalsHeld& operator=(const StopSignalsHeld&) = delete;

private:
    sigset_t previous_;
};

}  // namespace

// ---------------------------------------------------------------- OutputFile

OutputFile::~OutputFile() { discard(); }

bool OutputFile::open(const std::string& path, std::string* error, Existing existing) {
    discard();
    target_.clear();
    existing_ = existing;
    existed_ = false;
    direct_ = false;
    if (path.empty() || path.back() == '/') {
        setError(error, "no file name", 0);
        return false;
    }
    struct stat info {};
    const bool exists = ::stat(path.c_str(), &info) == 0;
    if (exists && S_ISDIR(info.st_mode)) {
        setError(error, "'" + path + "' is a folder", 0);
        return false;
    }
    if (exists && (S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode))) {
        if (existing == Existing::Keep) {
            existed_ = true;
            setError(error, "'" + path + "' exists", 0);
            return false;
        }
        // Non-blocking open: a FIFO nobody reads fails at once instead of hanging.
        const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            const int code = errno;
            setError(error,
                     code == ENXIO && S_ISFIFO(info.st_mode) ? "'" + path + "' is a FIFO that nobody reads"
                                                               : "cannot open '" + path + "'",
                     code == ENXIO && S_ISFIFO(info.st_mode) ? 0 : code);
            return false;
        }
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        fd_ = fd;
        direct_ = true;
        target_ = path;
        return true;
    }
    if (exists && !S_ISREG(info.st_mode)) {
        setError(error, "'" + path + "' is a device or socket, not a file; not writing to it", 0);
        return false;
    }
    if (exists && !mayWrite(path, info)) {
        setError(error, "'" + path + "' is read-only; not replacing it", 0);
        return false;
    }
    int code = 0;
    if (!resolveLinks(path, target_, code)) {
        setError(error, "cannot write '" + path + "'", code);
        return false;
    }
    // A stop signal between creating the temporary file and registering its name would
    // leave the file behind: the signal waits until the clean-up knows it.
    const StopSignalsHeld held;
    std::string tempPath;
    const int fd = createTemporaryIn(folderOf(target_), tempPath, code);
    if (fd < 0) {
        setError(error, "cannot create a file in '" + folderOf(target_) + "'", code);
        return false;
    }
    if (exists) {
        // Replacing a file keeps who may read it (and, for root, whose it is).
        if (::geteuid() == 0) (void)::fchown(fd, info.st_uid, info.st_gid);
        (void)::fchmod(fd, info.st_mode & 07777);
    }
    fd_ = fd;
    temp_ = tempPath;
    slot_ = registerTemporary(temp_);
    return true;
}

bool OutputFile::write(const void* data, size_t size, std::string* error) {
    if (fd_ < 0) {
        setError(error, "not open", 0);
        return false;
    }
    int code = 0;
    if (!writeAll(fd_, static_cast<const uint8_t*>(data), size, code)) {
        setError(error, "cannot write '" + target_ + "'", code);
        return false;
    }
    return true;
}

bool OutputFile::finish(std::string* error) {
    if (finished_) return true;
    if (fd_ < 0) {
        setError(error, "not open", 0);
        return false;
    }
    // A device or FIFO has nothing to flush to a disk.
    int code = 0;
    bool ok = direct_ || ::fsync(fd_) == 0;
    if (!ok) code = errno;
    if (::close(fd_) != 0 && ok) {
        ok = false;
        code = errno;
    }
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
    finished_ = false;
    if (direct_) {
        direct_ = false;
        return true;
    }
    int code = 0;
    std::string what;
    bool ok = true;
    bool linked = false;
    if (existing_ == Existing::Replace) {
        if (::rename(temp_.c_str(), target_.c_str()) != 0) {
            ok = false;
            code = errno;
            what = "cannot replace '" + target_ + "'";
        }
    } else {
        // The check and the replacement must be one step, or two writers of one new
        // name could both believe they made it.
        if (::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE) != 0) {
            code = errno;
            if (code == EINVAL || code == ENOSYS) {
                // File systems without the flag: a hard link fails on an existing name too.
                linked = ::link(temp_.c_str(), target_.c_str()) == 0;
                code = linked ? 0 : errno;
            }
            if (code == EEXIST) {
                existed_ = true;
                what = "'" + target_ + "' exists";
                code = 0;
                ok = false;
            } else if (code != 0) {
                ok = false;
                what = "cannot create '" + target_ + "'";
            }
        }
    }
    if (!ok) {
        discard();
        setError(error, what, code);
        return false;
    }
    if (linked) ::unlink(temp_.c_str());
    unregisterTemporary(slot_);
    slot_ = -1;
    temp_.clear();
    // Make the new name itself durable; failing here does not undo a completed write.
    const int dirFd = ::open(folderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        (void)::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

void OutputFile::discard() noexcept {
    finished_ = false;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
    unregisterTemporary(slot_);
    slot_ = -1;
    direct_ = false;
}

void removeTemporaryFiles() noexcept {
    for (TemporarySlot& slot : gTemporaries)
        if (slot.ready.load()) ::unlink(slot.path);
}

bool writeAtomically(const std::string& path, const void* data, size_t size, std::string* error) {
    OutputFile file;
    return file.open(path, error) && file.write(data, size, error) && file.commit(error);
}

bool readWhole(const std::string& path, std::vector<uint8_t>& out, size_t maxSize) {
    out.clear();
    // O_NONBLOCK: opening a FIFO without a writer would otherwise wait forever.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || static_cast<uint64_t>(info.st_size) > maxSize) {
        ::close(fd);
        return false;
    }
    // Read to the end rather than trusting fstat, stopping one byte past the limit.
    size_t have = 0;
    for (;;) {
        if (out.size() - have < 4096) out.resize(std::min(maxSize + 1, have + 65536));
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
    return errno == EEXIST && isDirectory(path);
}

bool makeDirectories(const std::string& path, unsigned mode) {
    if (path.empty()) return false;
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

bool isRegularFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool pathExists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

bool listFolder(const std::string& folder, const std::function<bool(const std::string& name, EntryKind kind)>& visit) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return false;
    while (const dirent* item = ::readdir(dir)) {
        EntryKind kind = EntryKind::Other;
        if (item->d_type == DT_REG) {
            kind = EntryKind::File;
        } else if (item->d_type == DT_DIR) {
            kind = EntryKind::Folder;
        } else if (item->d_type == DT_UNKNOWN || item->d_type == DT_LNK) {
            // Only a link or an unknown type needs a look at what the name leads to.
            struct stat info {};
            if (::stat((folder + "/" + item->d_name).c_str(), &info) == 0)
                kind = S_ISREG(info.st_mode) ? EntryKind::File : S_ISDIR(info.st_mode) ? EntryKind::Folder : EntryKind::Other;
        }
        if (!visit(item->d_name, kind)) break;
    }
    ::closedir(dir);
    return true;
}

std::string moduleFolder() {
    Dl_info info{};
    std::string file;
    if (::dladdr(reinterpret_cast<void*>(&moduleFolder), &info) != 0 && info.dli_fname && info.dli_fname[0] == '/')
        file = info.dli_fname;
    if (file.empty()) {
        // The main program: the loader may name it as it was typed, or not at all.
        char buffer[PATH_MAX];
        const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
        if (n <= 0) return {};
        file = std::string(buffer, static_cast<size_t>(n));
    }
    const std::string real = realPath(file);
    const std::string& path = real.empty() ? file : real;
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : slash == 0 ? std::string("/") : path.substr(0, slash);
}

NodeKind nodeKind(const std::string& path, bool followLinks) {
    struct stat info {};
    if ((followLinks ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info)) != 0) return NodeKind::Missing;
    if (S_ISREG(info.st_mode)) return NodeKind::File;
    if (S_ISDIR(info.st_mode)) return NodeKind::Folder;
    if (S_ISLNK(info.st_mode)) return NodeKind::Link;
    if (S_ISFIFO(info.st_mode)) return NodeKind::Fifo;
    if (S_ISSOCK(info.st_mode)) return NodeKind::Socket;
    return NodeKind::Device;
}

std::string realPath(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return {};
    std::string out = resolved;
    std::free(resolved);
    return out;
}

bool renameFile(const std::string& from, const std::string& to, bool replace, std::string* reason, bool* exists) {
    if (exists) *exists = false;
    int result = replace ? ::rename(from.c_str(), to.c_str())
                         : ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    if (result != 0 && !replace && (errno == EINVAL || errno == ENOSYS)) {
        // A file system without that flag: look first, then rename.
        struct stat info {};
        if (::lstat(to.c_str(), &info) == 0) {
            errno = EEXIST;
        } else {
            result = ::rename(from.c_str(), to.c_str());
        }
    }
    if (result == 0) return true;
    const int code = errno;
    if (code == EEXIST && exists) *exists = true;
    if (reason) *reason = std::strerror(code);
    return false;
}

std::string documentsFolder() {
    const char* profile = std::getenv("USERPROFILE");
    if (!profile || !*profile) profile = std::getenv("HOME");
    if (!profile || !*profile) return {};
    std::string path = profile;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path + "/Documents";
}

}  // namespace QRTFiles
