/*
 * Reads and writes audio through libsndfile, and reads whole files with type and size checks.
 * AudioReader opens only regular files and returns interleaved float frames; readAudio drains it
 * in 4096-frame chunks into one vector per channel. AudioWriter writes through a
 * QRTFiles::OutputFile descriptor, so the target changes only at commit. write and commit need a
 * successful open first, and discard, which the destructor also runs, abandons the output. The
 * sample format is always 32-bit float, with the container chosen by the extension.
 * writeFileAtomically forwards to QRTFiles.
 */
#include "AAXHostAudioFile.h"

#include "QRTFiles.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace aaxhost {
namespace {

// The text after the last dot is compared case-insensitively: "Take.AIFF" gives float AIFF, while
// no dot or an unknown extension gives WAV.
int formatFor(const std::string& path) {
    const auto dot = path.rfind('.');
    std::string ext = dot == std::string::npos ? "" : path.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == "aif" || ext == "aiff") return SF_FORMAT_AIFF | SF_FORMAT_FLOAT;
    if (ext == "caf") return SF_FORMAT_CAF | SF_FORMAT_FLOAT;
    if (ext == "w64") return SF_FORMAT_W64 | SF_FORMAT_FLOAT;
    return SF_FORMAT_WAV | SF_FORMAT_FLOAT;
}

}  // namespace

// --- AudioReader -------------------------------------------------------------------

AudioReader::~AudioReader() {
    if (file_) sf_close(file_);
}

bool AudioReader::open(const std::string& path, std::string* error) {
    // Kept for the error messages of later reads.
    path_ = path;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (error) *error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    // libsndfile would wait on a FIFO for a writer and fail obscurely on a folder.
    if (!S_ISREG(st.st_mode)) {
        if (error) *error = "cannot read " + path + ": " + (S_ISDIR(st.st_mode) ? "it is a folder" : "not a regular file");
        return false;
    }
    SF_INFO info{};
    file_ = sf_open(path.c_str(), SFM_READ, &info);
    if (!file_) {
        // With a null handle, sf_strerror reports why the last open failed.
        if (error) *error = "cannot read " + path + ": " + sf_strerror(nullptr);
        return false;
    }
    // On this failure file_ stays open until the destructor closes it.
    if (info.channels < 1 || info.samplerate < 1) {
        if (error) *error = path + ": no audio channels";
        return false;
    }
    channels_ = info.channels;
    sampleRate_ = info.samplerate;
    return true;
}

// Needs a successful open. A short count alone means end of file; only a short count with sf_error
// set is a failure, returned as -1.
int64_t AudioReader::read(float* interleaved, int64_t frames, std::string* error) {
    const sf_count_t got = sf_readf_float(file_, interleaved, frames);
    if (got < frames && sf_error(file_) != SF_ERR_NO_ERROR) {
        if (error) *error = "cannot read " + path_ + ": " + sf_strerror(file_);
        return -1;
    }
    return got < 0 ? 0 : got;
}

bool readAudio(const std::string& path, AudioData& audio, std::string* error) {
    AudioReader reader;
    if (!reader.open(path, error)) return false;
    const auto channels = static_cast<size_t>(reader.channels());
    audio.sampleRate = reader.sampleRate();
    audio.channels.assign(channels, {});
    constexpr int64_t kChunk = 4096;
    // One chunk of interleaved frames: 4096 stereo frames take 8192 floats.
    std::vector<float> interleaved(static_cast<size_t>(kChunk) * channels);
    for (;;) {
        const int64_t got = reader.read(interleaved.data(), kChunk, error);
        if (got < 0) return false;
        if (got == 0) break;
        // De-interleaves sample c of frame i from index i*channels+c: in stereo, frame 3's second
        // channel is index 7.
        for (size_t c = 0; c < channels; ++c)
            for (int64_t i = 0; i < got; ++i) audio.channels[c].push_back(interleaved[static_cast<size_t>(i) * channels + c]);
    }
    return true;
}

// --- AudioWriter -------------------------------------------------------------------

AudioWriter::~AudioWriter() { discard(); }

// Can run more than once, since file_ is nulled; out_.discard() drops the pending output.
void AudioWriter::discard() {
    if (file_) sf_close(file_);
    file_ = nullptr;
    out_.discard();
}

bool AudioWriter::open(const std::string& path, int sampleRate, int channels, std::string* error) {
    path_ = path;
    // Through QRTFiles::OutputFile: links followed, devices and FIFOs written into,
    // read-only files refused, the target replaced only when complete.
    if (!out_.open(path, error)) return false;
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = formatFor(path);
    // SF_FALSE keeps libsndfile from closing the descriptor, which stays owned by out_.
    file_ = sf_open_fd(out_.fd(), SFM_WRITE, &info, SF_FALSE);
    if (!file_) {
        if (error) *error = "cannot write " + path + ": " + sf_strerror(nullptr);
        // Also abandons the output file opened just above.
        discard();
        return false;
    }
    return true;
}

bool AudioWriter::write(const float* interleaved, int64_t frames, std::string* error) {
    // Any short write counts as a failure.
    if (sf_writef_float(file_, interleaved, frames) == frames) return true;
    if (error) *error = "cannot write " + path_ + ": " + sf_strerror(file_);
    return false;
}

bool AudioWriter::commit(std::string* error) {
    // Cleared before closing so a later discard, or the destructor, does not close it a second
    // time.
    SNDFILE* f = file_;
    file_ = nullptr;
    // sf_close returns a libsndfile error code; a failed header update shows up as errno.
    errno = 0;
    if (sf_close(f) != 0) {
        if (error) *error = "cannot write " + path_ + (errno ? std::string(": ") + std::strerror(errno) : "");
        discard();
        return false;
    }
    // The target is replaced only after libsndfile has finished the file and its header.
    return out_.commit(error);
}

bool writeAudio(const std::string& path, const AudioData& audio, std::string* error) {
    AudioWriter writer;
    if (!writer.open(path, audio.sampleRate, static_cast<int>(audio.channels.size()), error)) return false;
    const size_t frames = audio.frames();
    std::vector<float> interleaved(frames * audio.channels.size());
    for (size_t i = 0; i < frames; ++i)
        for (size_t c = 0; c < audio.channels.size(); ++c) interleaved[i * audio.channels.size() + c] = audio.channels[c][i];
    // commit runs only when the write succeeded; otherwise the writer's destructor discards the
    // output.
    return writer.write(interleaved.data(), static_cast<int64_t>(frames), error) && writer.commit(error);
}

bool writeFileAtomically(const std::string& path, const std::vector<unsigned char>& bytes, std::string* error) {
    return QRTFiles::writeAtomically(path, bytes.data(), bytes.size(), error);
}

bool readFile(const std::string& path, std::vector<unsigned char>& bytes, std::string* error, size_t limit) {
    // Without O_NONBLOCK, opening a FIFO would wait for a writer that may never come.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (error) *error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    std::string why;
    // The first check that fails sets the reason; the size limit is checked here against fstat and
    // again while reading.
    if (::fstat(fd, &st) != 0)
        why = std::strerror(errno);
    else if (S_ISDIR(st.st_mode))
        why = "it is a folder";
    else if (!S_ISREG(st.st_mode))
        why = "not a regular file";
    else if (static_cast<uint64_t>(st.st_size) > limit)
        why = "too large (" + std::to_string(st.st_size) + " bytes; at most " + std::to_string(limit) + ")";
    // Cleared before reading, so a failure never leaves stale bytes behind.
    bytes.clear();
    if (why.empty()) {
        // Read to the end, not to the size seen above: the file may change meanwhile.
        unsigned char buffer[16384];
        for (;;) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            // A read interrupted by a signal is retried.
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) {
                why = std::strerror(errno);
                break;
            }
            if (got == 0) break;
            bytes.insert(bytes.end(), buffer, buffer + got);
            // A file that grows past the limit stops the read: with a limit of 10, the first
            // 16-byte read already fails.
            if (bytes.size() > limit) {
                why = "too large (more than " + std::to_string(limit) + " bytes)";
                break;
            }
        }
    }
    ::close(fd);
    if (!why.empty()) {
        bytes.clear();
        if (error) *error = "cannot read " + path + ": " + why;
        return false;
    }
    return true;
}

}  // namespace aaxhost
