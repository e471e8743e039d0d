#include "audio_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <utility>

#include "cli.h"

namespace velmora_cli {

namespace {

using Identity = std::pair<dev_t, ino_t>;

std::optional<Identity> identityOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return Identity{st.st_dev, st.st_ino};
}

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
    if (ia || ib) return ia && ib && *ia == *ib;
    const auto da = identityOf(folderOf(a)), db = identityOf(folderOf(b));
    return da && db && *da == *db && nameOf(a) == nameOf(b);
}

// ---------------------------------------------------------------------------------------

AtomicFile::AtomicFile(std::string target, bool keepExisting) : target_(std::move(target)) {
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
    if (::stat(path.c_str(), &st) != 0) throw IoError("cannot open '" + path + "': " + systemError());
    if (S_ISDIR(st.st_mode)) throw IoError("cannot open '" + path + "': it is a folder");
    file_ = sf_open(path.c_str(), SFM_READ, &info_);
    if (!file_) throw IoError("cannot read '" + path + "': " + sf_strerror(nullptr));
}

SoundInput::~SoundInput() {
    if (file_) sf_close(file_);
}

sf_count_t SoundInput::read(float* interleaved, sf_count_t frames) {
    const sf_count_t got = sf_readf_float(file_, interleaved, frames);
    if (got < frames && sf_error(file_) != SF_ERR_NO_ERROR)
        throw IoError("cannot read '" + path_ + "': " + sf_strerror(file_));
    return got < 0 ? 0 : got;
}

// ---------------------------------------------------------------------------------------

bool formatWritable(const SF_INFO& format) {
    SF_INFO copy = format;
    return sf_format_check(&copy) != 0;
}

SoundOutput::SoundOutput(AtomicFile& file, const SF_INFO& format) : file_(file) {
    SF_INFO info = format;
    info.frames = 0;
    sf_ = sf_open_fd(file.fd(), SFM_WRITE, &info, SF_FALSE);
    if (!sf_) throw IoError("cannot write '" + file.target() + "': " + sf_strerror(nullptr));
    // Samples above full scale (Output adds up to 30 dB) must clip, not wrap around.
    sf_command(sf_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
}

SoundOutput::~SoundOutput() {
    if (sf_) sf_close(sf_);
}

void SoundOutput::write(const float* interleaved, sf_count_t frames) {
    if (sf_writef_float(sf_, interleaved, frames) != frames)
        throw IoError("cannot write '" + file_.target() + "': " + sf_strerror(sf_));
}

void SoundOutput::close() {
    SNDFILE* sf = sf_;
    sf_ = nullptr;
    if (const int error = sf_close(sf); error != 0)
        throw IoError("cannot write '" + file_.target() + "': " + sf_error_number(error));
}

void copyTextTags(const SoundInput& from, SNDFILE* to) {
    for (int type = SF_STR_FIRST; type <= SF_STR_LAST; ++type) {
        if (const char* text = sf_get_string(from.handle(), type)) sf_set_string(to, type, text);
    }
}

std::string describeFormat(int format) {
    auto nameFor = [](int code) -> std::string {
        SF_FORMAT_INFO info{};
        info.format = code;
        if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) != 0 || !info.name) return "?";
        return info.name;
    };
    return nameFor(format & SF_FORMAT_TYPEMASK) + ", " + nameFor(format & SF_FORMAT_SUBMASK);
}

}  // namespace velmora_cli
