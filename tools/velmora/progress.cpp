/*
 * Draws the bar only while enabled. update redraws only when the whole percent changes. finish,
 * which the destructor also runs, blanks the line and resets lastShown_ to -1 so that a later
 * update draws again.
 */
#include "progress.h"

#include <unistd.h>

#include <cstdio>

namespace velmora_cli {

Progress::Progress(int64_t total) : total_(total), enabled_(total > 0 && ::isatty(STDERR_FILENO) == 1) {}

Progress::~Progress() {
    finish();
}

void Progress::update(int64_t done) {
    if (!enabled_) return;
    // For example, done 150 of total 600 gives 25%, and 25 * 40 / 100 fills 10 of the 40 cells.
    const int percent = done >= total_ ? 100 : static_cast<int>(done * 100 / total_);
    if (percent == lastShown_) return;
    lastShown_ = percent;
    constexpr int kWidth = 40;
    char bar[kWidth + 1];
    const int filled = percent * kWidth / 100;
    for (int i = 0; i < kWidth; ++i) bar[i] = i < filled ? '#' : '.';
    bar[kWidth] = '\0';
    std::fprintf(stderr, "\rprocessing [%s] %3d%%", bar, percent);
    std::fflush(stderr);
}

void Progress::finish() {
    if (!enabled_ || lastShown_ < 0) return;
    std::fprintf(stderr, "\r%*s\r", 60, "");
    std::fflush(stderr);
    lastShown_ = -1;
}

}  // namespace velmora_cli
