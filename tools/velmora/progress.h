#pragma once

#include <cstdint>

namespace velmora_cli {

// A one-line progress bar on stderr, drawn only when stderr is a terminal so logs and
// pipes never see it.
class Progress {
public:
    // `total` frames, or <= 0 when the length is unknown.
    explicit Progress(int64_t total);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void update(int64_t done);
    // Clears the bar's line.
    void finish();

private:
    int64_t total_;
    bool enabled_;
    int lastShown_ = -1;
};

}  // namespace velmora_cli
