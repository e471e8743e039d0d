#include "AAXHostAudioFile.h"

#include "QRTFiles.h"

#include <sndfile.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace aaxhost {
namespace {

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

bool readAudio(const std::string& path, AudioData& audio, std::string* error) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) {
        if (error) *error = "cannot read " + path + ": " + sf_strerror(nullptr);
        return false;
    }
    if (info.channels < 1 || info.frames < 0) {
        sf_close(f);
        if (error) *error = path + ": no audio channels";
        return false;
    }
    std::vector<float> interleaved(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
    const sf_count_t got = sf_readf_float(f, interleaved.data(), info.frames);
    sf_close(f);
    const auto frames = static_cast<size_t>(got < 0 ? 0 : got);
    audio.sampleRate = info.samplerate;
    audio.channels.assign(static_cast<size_t>(info.channels), std::vector<float>(frames));
    for (size_t i = 0; i < frames; ++i)
        for (size_t c = 0; c < audio.channels.size(); ++c)
            audio.channels[c][i] = interleaved[i * audio.channels.size() + c];
    return true;
}

bool writeAudio(const std::string& path, const AudioData& audio, std::string* error) {
    // Through QRTFiles::OutputFile: links followed, devices and FIFOs written into,
    // read-only files refused, the target replaced only when complete.
    QRTFiles::OutputFile file;
    if (!file.open(path, error)) return false;
    SF_INFO info{};
    info.samplerate = audio.sampleRate;
    info.channels = static_cast<int>(audio.channels.size());
    info.format = formatFor(path);
    SNDFILE* f = sf_open_fd(file.fd(), SFM_WRITE, &info, SF_FALSE);
    if (!f) {
        if (error) *error = "cannot write " + path + ": " + sf_strerror(nullptr);
        return false;
    }
    const size_t frames = audio.frames();
    std::vector<float> interleaved(frames * audio.channels.size());
    for (size_t i = 0; i < frames; ++i)
        for (size_t c = 0; c < audio.channels.size(); ++c) interleaved[i * audio.channels.size() + c] = audio.channels[c][i];
    const sf_count_t put = sf_writef_float(f, interleaved.data(), static_cast<sf_count_t>(frames));
    const int closed = sf_close(f);
    if (put != static_cast<sf_count_t>(frames) || closed != 0) {
        if (error) *error = "cannot write " + path;
        return false;
    }
    return file.commit(error);
}

bool writeFileAtomically(const std::string& path, const std::vector<unsigned char>& bytes, std::string* error) {
    return QRTFiles::writeAtomically(path, bytes.data(), bytes.size(), error);
}

bool readFile(const std::string& path, std::vector<unsigned char>& bytes, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot read " + path;
        return false;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    bytes.resize(size > 0 ? static_cast<size_t>(size) : 0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!in) {
        if (error) *error = "cannot read " + path;
        return false;
    }
    return true;
}

}  // namespace aaxhost
