#pragma once

// Audio files through libsndfile: planar float samples in, 32-bit float files out.

#include <string>
#include <vector>

namespace aaxhost {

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
bool readFile(const std::string& path, std::vector<unsigned char>& bytes, std::string* error);

}  // namespace aaxhost
