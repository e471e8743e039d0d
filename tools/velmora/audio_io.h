#pragma once

// Audio files through libsndfile, and files that appear under their final name only once
// they are complete.

#include <sndfile.h>

#include <string>

#include "QRTFiles.h"

namespace velmora_cli {

// True when both paths name the same file: the same device and inode when both exist
// (so "./a.wav", a hard link or a symbolic link to it all count), else the same name in
// the same folder.
bool sameFile(const std::string& a, const std::string& b);

// A file written under a short temporary name in its target's folder and renamed over
// the target by commit(). Until then the target is untouched; destroying an uncommitted
// AtomicFile removes the temporary file. A symbolic link is followed (the target is
// replaced, the link kept); a device or FIFO (/dev/null, /dev/stdout on a pipe) is
// written into directly; a read-only file is refused (QRTFiles::OutputFile).
class AtomicFile {
public:
    // `keepExisting`: commit() refuses to replace a file that exists by then.
    explicit AtomicFile(std::string target, bool keepExisting = false);  // throws IoError
    ~AtomicFile() = default;
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    int fd() const { return file_.fd(); }
    const std::string& target() const { return target_; }
    // Writes the whole buffer; throws IoError.
    void write(const void* data, size_t size);
    // Flushes to disk and closes; the data is complete but still under the temporary name.
    void finish();
    // Renames over the target (finishing first if needed); throws IoError.
    void commit();

private:
    std::string target_;
    QRTFiles::OutputFile file_;
};

// An audio file opened for reading.
class SoundInput {
public:
    explicit SoundInput(const std::string& path);  // throws IoError
    ~SoundInput();
    SoundInput(const SoundInput&) = delete;
    SoundInput& operator=(const SoundInput&) = delete;

    const SF_INFO& info() const { return info_; }
    // The frames the file's header promises: more than info().frames when the file was
    // cut short (libsndfile then counts only what the file holds, and notes the header's
    // length in its log), or -1 when the header's length is not known in frames.
    sf_count_t headerFrames() const { return headerFrames_; }
    // Reads up to `frames` interleaved frames as floats in -1..1 scale; 0 at the end.
    sf_count_t read(float* interleaved, sf_count_t frames);  // throws IoError
    SNDFILE* handle() const { return file_; }

private:
    std::string path_;
    SF_INFO info_{};
    SNDFILE* file_ = nullptr;
    sf_count_t headerFrames_ = -1;
};

// An audio file written into an AtomicFile. Float samples beyond full scale are clipped
// when the format stores integers, never wrapped around.
class SoundOutput {
public:
    // `format` must pass formatWritable(); throws IoError when the file cannot be begun.
    SoundOutput(AtomicFile& file, const SF_INFO& format);
    ~SoundOutput();
    SoundOutput(const SoundOutput&) = delete;
    SoundOutput& operator=(const SoundOutput&) = delete;

    void write(const float* interleaved, sf_count_t frames);  // throws IoError
    SNDFILE* handle() const { return sf_; }
    // Completes the header; throws IoError.
    void close();

private:
    std::string failure(int error) const;
    AtomicFile& file_;
    SNDFILE* sf_ = nullptr;
};

// Whether libsndfile can write this format, sample type and channel count.
bool formatWritable(const SF_INFO& format);

// The libsndfile container (SF_FORMAT_WAV, ...) a file name's extension names ("wav",
// "flac", "ogg", "aiff", "caf", "w64", "au", ... any case), or 0 when it names none.
int containerForName(const std::string& path);

// The format to write OUT in: the container its extension names (else the input's), with
// the input's sample type where that container can hold it, else the nearest it can
// (24-bit, 16-bit, float, then its own codec); 32-bit float when `forceFloat`. 0 when the
// container cannot hold such audio at all (or no float, with `forceFloat`).
int outputFormatFor(const std::string& path, const SF_INFO& input, bool forceFloat);

// Copies the text tags (title, artist, ...) that the output format can hold.
void copyTextTags(const SoundInput& from, SNDFILE* to);

// "WAV, 16-bit PCM" style names of a libsndfile format.
std::string describeFormat(int format);

}  // namespace velmora_cli
