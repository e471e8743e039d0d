#pragma once

// Audio files through libsndfile: planar float samples in, 32-bit float files out, read
// and written block by block so that memory does not grow with the file.

#include "QRTFiles.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

typedef struct sf_private_tag SNDFILE;

namespace aaxhost {

// A state file is a few kilobytes; anything this large is not one, and reading it whole
// would only cost memory and time.
inline constexpr size_t kStateFileLimit = size_t{1} << 20;

// An audio file read in blocks. The frame count in its header is not trusted: reading
// ends where the data ends.
class AudioReader {
public:
    AudioReader() = default;
    ~AudioReader();
    AudioReader(const AudioReader&) = delete;
    AudioReader& operator=(const AudioReader&) = delete;

    // False (and a message) when the path is not a readable audio file.
    bool open(const std::string& path, std::string* error);
    int channels() const { return channels_; }
    int sampleRate() const { return sampleRate_; }
    // Up to `frames` interleaved frames; 0 at the end, -1 (and a message) on a read error.
    int64_t read(float* interleaved, int64_t frames, std::string* error);

private:
    std::string path_;
    SNDFILE* file_ = nullptr;
    int channels_ = 0, sampleRate_ = 0;
};

// A 32-bit float audio file (WAV unless the extension names another format) written in
// blocks through QRTFiles::OutputFile: the target is replaced (or a device written into)
// by commit() only. Destroying an uncommitted writer leaves the target as it was.
class AudioWriter {
public:
    AudioWriter() = default;
    ~AudioWriter();
    AudioWriter(const AudioWriter&) = delete;
    AudioWriter& operator=(const AudioWriter&) = delete;

    bool open(const std::string& path, int sampleRate, int channels, std::string* error);
    bool write(const float* interleaved, int64_t frames, std::string* error);
    bool commit(std::string* error);

private:
    void discard();
    std::string path_;
    QRTFiles::OutputFile out_;
    SNDFILE* file_ = nullptr;
};

struct AudioData {
    int sampleRate = 0;
    std::vector<std::vector<float>> channels;  // planar
    size_t frames() const { return channels.empty() ? 0 : channels[0].size(); }
};

// False (and a message) when the file cannot be read.
bool readAudio(const std::string& path, AudioData& audio, std::string* error);
// Writes 32-bit float samples (WAV unless the extension names another format)
// through a temporary file in the target's folder, renamed over it when complete
// (QRTFiles::OutputFile: links followed, devices written into, read-only refused).
bool writeAudio(const std::string& path, const AudioData& audio, std::string* error);
// Writes bytes atomically the same way.
bool writeFileAtomically(const std::string& path, const std::vector<unsigned char>& bytes, std::string* error);
// A regular file of at most `limit` bytes, read whole. A folder, a device, a FIFO (opened
// without waiting for a writer) or a larger file is refused with a message.
bool readFile(const std::string& path, std::vector<unsigned char>& bytes, std::string* error,
              size_t limit = kStateFileLimit);

}  // namespace aaxhost
