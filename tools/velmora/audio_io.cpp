/*
 * Wraps libsndfile for the tool's audio commands. SoundInput opens a file for reading and works
 * out how many frames a truncated file's header promised. SoundOutput writes float frames through
 * libsndfile into the descriptor of an AtomicFile, and AtomicFile turns each QRTFiles::OutputFile
 * failure into an IoError. libsndfile completes the header in sf_close through that descriptor, so
 * SoundOutput::close() has to run before the AtomicFile is finished or committed. Free functions
 * pick an output container from a file name's extension, choose a writable sample type for it,
 * copy text tags across and name a format for messages.
 */
#include "audio_io.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "cli.h"

namespace velmora_cli {

namespace {

using Identity = std::pair<dev_t, ino_t>;

// Device and inode of whatever the path resolves to. stat follows symbolic links, so a link and
// its target give the same pair. The result is empty when stat fails, as for an output not yet
// created.
std::optional<Identity> identityOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return Identity{st.st_dev, st.st_ino};
}

// A bare name such as "out.wav" has an empty parent, so "." stands in for it and can still be
// stat'ed.
std::string folderOf(const std::string& path) {
    const std::string parent = std::filesystem::path(path).parent_path().string();
    return parent.empty() ? "." : parent;
}

std::string nameOf(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

std::string systemError() {
    return std::strerror(errno);
}

}  // namespace

bool sameFile(const std::string& a, const std::string& b) {
    const auto ia = identityOf(a), ib = identityOf(b);
    // If either path exists, both must exist and match, so an existing file never equals a missing
    // one. Only when neither exists are their folders and last names compared, so "x/../out.wav"
    // matches "out.wav" when x is a folder here.
    if (ia || ib) return ia && ib && *ia == *ib;
    const auto da = identityOf(folderOf(a)), db = identityOf(folderOf(b));
    return da && db && *da == *db && nameOf(a) == nameOf(b);
}

// ---------------------------------------------------------------------------------------

AtomicFile::AtomicFile(std::string target, bool keepExisting) : target_(std::move(target)) {
    // The error text filled in by QRTFiles becomes the IoError's message unchanged, and write,
    // finish and commit below follow the same pattern.
    std::string error;
    if (!file_.open(target_, &error,
                    keepExisting ? QRTFiles::OutputFile::Existing::Keep : QRTFiles::OutputFile::Existing::Replace))
        throw IoError(error);
}

void AtomicFile::write(const void* data, size_t size) {
    if (std::string error; !file_.write(data, size, &error)) throw IoError(error);
}

void AtomicFile::finish() {
    if (std::string error; !file_.finish(&error)) throw IoError(error);
}

void AtomicFile::commit() {
    if (std::string error; !file_.commit(&error)) throw IoError(error);
}

// ---------------------------------------------------------------------------------------

SoundInput::SoundInput(const std::string& path) : path_(path) {
    struct stat st {};
    // stat runs first so that a missing file reports the system's reason from errno rather than
    // libsndfile's generic text, and so that a folder is refused before sf_open sees it.
    if (::stat(path.c_str(), &st) != 0) throw IoError("cannot open '" + path + "': " + systemError());
    if (S_ISDIR(st.st_mode)) throw IoError("cannot open '" + path + "': it is a folder");
    file_ = sf_open(path.c_str(), SFM_READ, &info_);
    if (!file_) throw IoError("cannot read '" + path + "': " + sf_strerror(nullptr));
    // By default the promised length is what libsndfile can read; it changes below only when the
    // log shows the file was cut short.
    headerFrames_ = info_.frames;
    // A file cut short: libsndfile takes what the file holds and logs each length field
    // that runs past the end, "data : 3840000 (should be 956)" (WAV, "SSND" in AIFF, whose
    // field counts 8 bytes before the samples), and the frame count a header states
    // ("Frames : 88200": AIFF's COMM, WAV's fact chunk). The promised frames are that
    // count, else the data field over the frame size (formats with a fixed one).
    int bytesPerSample = 0;
    // Bytes per stored sample for fixed-size encodings only; compressed and other subtypes leave
    // 0, which later disables the estimate from the data field.
    switch (info_.format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8: case SF_FORMAT_PCM_U8: case SF_FORMAT_ULAW: case SF_FORMAT_ALAW: bytesPerSample = 1; break;
    case SF_FORMAT_PCM_16: bytesPerSample = 2; break;
    case SF_FORMAT_PCM_24: bytesPerSample = 3; break;
    case SF_FORMAT_PCM_32: case SF_FORMAT_FLOAT: bytesPerSample = 4; break;
    case SF_FORMAT_DOUBLE: bytesPerSample = 8; break;
    default: break;
    }
    // The log goes into a fixed 16384-byte buffer, and its last byte is forced to NUL so the scan
    // below always ends.
    std::vector<char> log(16384);
    sf_command(file_, SFC_GET_LOG_INFO, log.data(), static_cast<int>(log.size()));
    log.back() = '\0';
    bool cut = false;
    long long stated = -1, dataBytes = -1;
    // Each log line is parsed as "NAME : NUMBER (should be NUMBER)"; a line without a newline ends
    // the loop.
    for (const char* line = log.data(); line && *line;) {
        long long field = 0, actual = 0;
        char name[16] = {};
        // Three matched fields with the first above the second mark truncation. Two matched fields
        // on a line named Frames, in any case, record a stated count, and the largest such count
        // is kept.
        const int got = std::sscanf(line, "%15s : %lld (should be %lld)", name, &field, &actual);
        if (got == 3 && field > actual) {
            cut = true;
            if (std::strcmp(name, "data") == 0) dataBytes = field;
            // Example: "SSND : 176408 (should be 1008)" gives dataBytes 176400.
            if (std::strcmp(name, "SSND") == 0) dataBytes = field - 8;
        } else if (got >= 2 && strcasecmp(name, "frames") == 0) {
            stated = std::max(stated, field);
        }
        line = std::strchr(line, '\n');
        if (line) ++line;
    }
    // Example: a 16-bit stereo WAV logging "data : 3840000 (should be 956)" with no Frames line
    // gives frameBytes 2*2 = 4, so headerFrames_ = max(frames, 960000) = 960000. Without a usable
    // stated count or data size, headerFrames_ becomes -1.
    if (cut) {
        const long long frameBytes = static_cast<long long>(bytesPerSample) * info_.channels;
        if (stated > info_.frames)
            headerFrames_ = stated;
        else if (dataBytes >= 0 && frameBytes > 0)
            headerFrames_ = std::max<sf_count_t>(info_.frames, dataBytes / frameBytes);
        else
            headerFrames_ = -1;
    }
}

SoundInput::~SoundInput() {
    if (file_) sf_close(file_);
}

sf_count_t SoundInput::read(float* interleaved, sf_count_t frames) {
    const sf_count_t got = sf_readf_float(file_, interleaved, frames);
    // A short read at the end of the file is normal; only a short read with libsndfile's error
    // flag set throws. A negative count comes back as 0, so callers can loop until they get 0.
    if (got < frames && sf_error(file_) != SF_ERR_NO_ERROR)
        throw IoError("cannot read '" + path_ + "': " + sf_strerror(file_));
    return got < 0 ? 0 : got;
}

// ---------------------------------------------------------------------------------------

bool formatWritable(const SF_INFO& format) {
    // sf_format_check takes a non-const pointer, so a copy is checked and the caller's struct is
    // left as it was.
    SF_INFO copy = format;
    return sf_format_check(&copy) != 0;
}

SoundOutput::SoundOutput(AtomicFile& file, const SF_INFO& format) : file_(file) {
    SF_INFO info = format;
    // The frame count is zeroed for writing; the length follows from what is written.
    info.frames = 0;
    // SF_FALSE keeps the descriptor open after sf_close, so it stays with the AtomicFile, which
    // finishes and renames it.
    sf_ = sf_open_fd(file.fd(), SFM_WRITE, &info, SF_FALSE);
    if (!sf_) throw IoError("cannot write '" + file.target() + "': " + sf_strerror(nullptr));
    // Samples above full scale (Output adds up to 30 dB) must clip, not wrap around.
    sf_command(sf_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
}

SoundOutput::~SoundOutput() {
    if (sf_) sf_close(sf_);
}

// libsndfile's own text for a failed write is often vague ("Unspecified internal error"
// from the Ogg encoders) while errno names the cause ("No space left on device").
std::string SoundOutput::failure(int error) const {
    // The order is errno first (write() cleared it just before the call), then a positive
    // libsndfile code, then libsndfile's own text for the handle, then a fixed fallback.
    if (errno != 0) return systemError();
    if (error > 0) return sf_error_number(error);
    const std::string text = sf_strerror(sf_);
    return text.empty() ? "write error" : text;
}

void SoundOutput::write(const float* interleaved, sf_count_t frames) {
    // Cleared so that a stale errno from an earlier call is never reported as this write's cause.
    errno = 0;
    if (sf_writef_float(sf_, interleaved, frames) != frames)
        throw IoError("cannot write '" + file_.target() + "': " + failure(sf_error(sf_)));
}

void SoundOutput::close() {
    // Any error left from earlier calls is reported by sf_error; sf_close's result alone
    // is not always a libsndfile error code.
    const int pending = sf_error(sf_);
    // The pending error was read before sf_close, because the handle cannot be queried once it is
    // closed.
    SNDFILE* sf = sf_;
    errno = 0;
    const int closed = sf_close(sf);
    // errno is captured straight after sf_close, so the reason given is the close's own.
    const int savedErrno = errno;
    // Cleared whatever the outcome, so the destructor never closes the handle a second time.
    sf_ = nullptr;
    if (closed != 0 || pending != 0) {
        errno = savedErrno;
        std::string why = errno != 0 ? systemError() : std::string();
        if (why.empty()) {
            // An error left from an earlier call is reported ahead of the close's result. Codes of
            // zero or below have no libsndfile message, so a generic sentence is used for them.
            const int code = pending != 0 ? pending : closed;
            why = code > 0 ? sf_error_number(code) : "the file could not be completed";
        }
        throw IoError("cannot write '" + file_.target() + "': " + why);
    }
}

int containerForName(const std::string& path) {
    const std::string name = nameOf(path);
    const auto dot = name.rfind('.');
    // No dot, or only a leading dot as in ".wav", means the name has no extension and gives 0.
    if (dot == std::string::npos || dot == 0) return 0;
    const std::string ext = toLower(name.substr(dot + 1));
    // Common names libsndfile's own table spells differently.
    struct Alias {
        const char* ext;
        int container;
    };
    // These aliases are checked before libsndfile's table, so they win. "opus" maps to the Ogg
    // container; the codec itself is chosen in outputFormatFor.
    for (const Alias& a : {Alias{"aif", SF_FORMAT_AIFF}, Alias{"aifc", SF_FORMAT_AIFF}, Alias{"ogg", SF_FORMAT_OGG},
                           Alias{"opus", SF_FORMAT_OGG}, Alias{"snd", SF_FORMAT_AU}, Alias{"wave", SF_FORMAT_WAV},
                           Alias{"mp3", SF_FORMAT_MPEG}})
        if (ext == a.ext) return a.container;
    // Otherwise libsndfile's table of major formats is searched by the extension it lists, and
    // entries without an extension are skipped.
    int count = 0;
    sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
    for (int i = 0; i < count; ++i) {
        SF_FORMAT_INFO info{};
        info.format = i;
        if (sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof info) != 0 || !info.extension) continue;
        // "raw" needs its layout told when read back: not a container to pick by name.
        if (ext == info.extension && (info.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_RAW)
            return info.format & SF_FORMAT_TYPEMASK;
    }
    return 0;
}

int outputFormatFor(const std::string& path, const SF_INFO& input, bool forceFloat) {
    const int inContainer = input.format & SF_FORMAT_TYPEMASK;
    const int named = containerForName(path);
    // The container comes from the name when the name gives one. Example: a big-endian AIFF input
    // written to out.aiff keeps its endian bits, while written to out.wav the endian bits are 0,
    // the container's default.
    const int container = named ? named : inContainer;
    // The byte order only carries over within the same container.
    const int endian = container == inContainer ? input.format & SF_FORMAT_ENDMASK : 0;
    std::vector<int> candidates;
    if (forceFloat) {
        candidates = {SF_FORMAT_FLOAT};
    } else {
        // Example: for a 16-bit WAV written to out.ogg, Ogg rejects PCM 16, PCM 24, PCM 16 and
        // float, so Vorbis is chosen. A .opus name puts Opus ahead of all of these.
        if (toLower(path).ends_with(".opus")) candidates.push_back(SF_FORMAT_OPUS);
        candidates.insert(candidates.end(), {input.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_24, SF_FORMAT_PCM_16,
                                             SF_FORMAT_FLOAT, SF_FORMAT_VORBIS, SF_FORMAT_OPUS,
                                             SF_FORMAT_MPEG_LAYER_III});
    }
    // Each candidate is tried with the carried-over byte order, then with the container's default
    // order, and the first writable combination wins.
    for (const int sub : candidates) {
        SF_INFO probe = input;
        probe.format = container | sub | endian;
        if (formatWritable(probe)) return probe.format;
        probe.format = container | sub;
        if (formatWritable(probe)) return probe.format;
    }
    // No candidate is writable in this container, and the caller decides what to do.
    return 0;
}

void copyTextTags(const SoundInput& from, SNDFILE* to) {
    // Every string type from SF_STR_FIRST to SF_STR_LAST is tried, and absent tags come back null
    // and are skipped. sf_set_string's result is ignored, so a tag the output cannot store is
    // simply not written.
    for (int type = SF_STR_FIRST; type <= SF_STR_LAST; ++type) {
        if (const char* text = sf_get_string(from.handle(), type)) sf_set_string(to, type, text);
    }
}

std::string describeFormat(int format) {
    auto nameFor = [](int code) -> std::string {
        SF_FORMAT_INFO info{};
        info.format = code;
        // "?" is used when libsndfile has no name for the code, so the description still forms.
        if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) != 0 || !info.name) return "?";
        return info.name;
    };
    return nameFor(format & SF_FORMAT_TYPEMASK) + ", " + nameFor(format & SF_FORMAT_SUBMASK);
}

}  // namespace velmora_cli
