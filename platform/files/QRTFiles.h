#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Small file-system layer shared by the settings store, the preset files and the tools'
// output files. Paths are UTF-8 everywhere; '/' separates folders on every system (the
// Windows build also takes '\\' and converts each path to UTF-16 at the system call, so
// names in any script work). QRTFilesPosix.cpp and QRTFilesWindows.cpp implement it.
//
// Readers never block: a path that names anything but a regular file (a FIFO, a device,
// a socket) is treated as absent, because opening a FIFO that nobody writes would hang
// the plug-in inside the host for good.
//
// Writers never replace what they should not: the output goes to a short-named
// temporary file in the folder of the real target and is renamed over it only when
// complete, so readers see the old or the new content, never a mixture. A symbolic link
// is followed and its target replaced (the link stays a link); a character device or a
// FIFO is written into directly (replacing /dev/null or a pipe's name with a plain file
// would be a disaster); a file the user may not write is refused even where the folder
// would allow a rename (root included), as are folders and block devices.
namespace QRTFiles {

// An output file under construction. Not copyable; destroying it before commit()
// removes the temporary file and leaves the target as it was.
class OutputFile {
public:
    enum class Existing {
        Replace,  // an existing target is replaced (its permission bits kept)
        Keep,     // commit() fails, and nothing changes, when the target exists by then
    };

    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Prepares writing to `path`. False with a reason in `error` (when given) when the
    // target is a folder, a block device or socket, a file the user may not write, or
    // when no file can be created in its folder.
    bool open(const std::string& path, std::string* error = nullptr, Existing existing = Existing::Replace);
    bool isOpen() const { return fd_ >= 0; }
    // The descriptor to write to (-1 when not open); on Windows a C-runtime descriptor
    // over the file's handle.
    int fd() const { return fd_; }
    // True when the bytes go straight into a device or FIFO (nothing to rename).
    bool isDirect() const { return direct_; }
    // The file that will hold the bytes: `path` with symbolic links followed.
    const std::string& target() const { return target_; }

    // Writes the whole buffer; false with a reason on failure.
    bool write(const void* data, size_t size, std::string* error = nullptr);
    // Flushes the bytes to disk and closes the descriptor; the bytes are complete but
    // not yet under the target's name. commit() does this itself when needed.
    bool finish(std::string* error = nullptr);
    // Flushes the bytes to disk and puts them under the target's name. With
    // Existing::Keep an existing target makes it fail with "exists" and `existed()`.
    bool commit(std::string* error = nullptr);
    bool existed() const { return existed_; }
    // Drops what was written; the target stays as it was.
    void discard() noexcept;

private:
    std::string target_;
    std::string temp_;
    int fd_ = -1;
    int slot_ = -1;
    bool direct_ = false;
    bool finished_ = false;
    bool existed_ = false;
    Existing existing_ = Existing::Replace;
};

// Replaces `path` with exactly `size` bytes, or leaves it as it was (OutputFile above).
// An existing target keeps its permission bits; a new one gets 0666 less the umask.
// On failure `error` (when given) receives a short reason and the temporary is gone.
bool writeAtomically(const std::string& path, const void* data, size_t size, std::string* error = nullptr);

// Removes every temporary file an OutputFile of this process has open. Safe to call
// from a signal handler (it only calls unlink), so a tool killed by SIGTERM, SIGHUP or
// SIGQUIT leaves no hidden partial file behind.
void removeTemporaryFiles() noexcept;

// Reads a whole regular file of at most `maxSize` bytes. False when it cannot be
// opened or read, is not a regular file, or is larger than `maxSize`. Never blocks on
// a FIFO or device.
bool readWhole(const std::string& path, std::vector<uint8_t>& out, size_t maxSize);

// Creates one directory level with mode `mode` (less the umask). True when the
// directory exists afterwards.
bool makeDirectory(const std::string& path, unsigned mode = 0777);

// Creates every missing level of `path`.
bool makeDirectories(const std::string& path, unsigned mode = 0777);

bool isDirectory(const std::string& path);

// True when `path` names a regular file (symbolic links followed).
bool isRegularFile(const std::string& path);

// True when anything at all is under `path` (a dangling symbolic link included).
bool pathExists(const std::string& path);

// What a folder listing found under one name.
enum class EntryKind { File, Folder, Other };

// Calls `visit` with each name in `folder` (as the system lists them, "." and ".."
// included) and what it is, links followed; stops when `visit` answers false. False
// when the folder cannot be listed.
bool listFolder(const std::string& folder, const std::function<bool(const std::string& name, EntryKind kind)>& visit);

// What is under one path. With `followLinks` false a symbolic link (on Windows a reparse
// point) answers Link. Missing leaves errno at the system's reason.
enum class NodeKind { Missing, File, Folder, Link, Fifo, Socket, Device };
NodeKind nodeKind(const std::string& path, bool followLinks = true);

// `path` with every link, "." and ".." resolved and its parts joined by '/'; "" (errno
// set) when it does not resolve. Paths are compared by this to tell inside from outside.
std::string realPath(const std::string& path);

// Renames `from` to `to`. Without `replace` an existing `to` is never replaced, even one
// that appears at the same moment: the check and the rename are one system call. On
// failure `reason` gets the system's words and `exists` tells whether `to` was in the way.
bool renameFile(const std::string& from, const std::string& to, bool replace, std::string* reason = nullptr,
                bool* exists = nullptr);

// The folder of the module (plug-in library or program) this code is linked into, links
// resolved; "" when the system cannot say.
std::string moduleFolder();

// The user's Documents folder: on Windows the shell's known folder, elsewhere
// $USERPROFILE or $HOME followed by "/Documents". "" when none can be found.
std::string documentsFolder();

}  // namespace QRTFiles
