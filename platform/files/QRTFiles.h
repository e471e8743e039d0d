#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Small file-system layer shared by the settings store and the preset files.
namespace QRTFiles {

// Replaces `path` with exactly `size` bytes, or leaves it as it was. The bytes go to a
// new file in the same folder, are flushed to disk, and only then renamed over the
// target, so a reader (another process included) sees either the old or the new
// content, never a mixture, and a crash or full disk cannot empty an existing file.
// An existing target keeps its permission bits; a new one gets 0666 less the umask.
// On failure `error` (when given) receives a short reason and the temporary is gone.
bool writeAtomically(const std::string& path, const void* data, size_t size, std::string* error = nullptr);

// Reads a whole regular file of at most `maxSize` bytes. False when it cannot be
// opened or read, is not a regular file, or is larger than `maxSize`.
bool readWhole(const std::string& path, std::vector<uint8_t>& out, size_t maxSize);

// Creates one directory level with mode `mode` (less the umask). True when the
// directory exists afterwards.
bool makeDirectory(const std::string& path, unsigned mode = 0777);

// Creates every missing level of `path`.
bool makeDirectories(const std::string& path, unsigned mode = 0777);

bool isDirectory(const std::string& path);

}  // namespace QRTFiles
