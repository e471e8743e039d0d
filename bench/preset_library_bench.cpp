// How long "My presets" takes to scan: the library does it when the first instance of
// the process starts, after every save, and whenever the browser switches to the user
// group or undo returns to it, all on the UI thread. Goal: 512 presets in 127 folders
// (the root and 126 subfolders) scanned in under 20 ms.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "QRTFiles.h"
#include "QRTPresetLibrary.h"
#include "QRTVelmoraState.h"
#include "VelmoraFactoryBank.h"

namespace {

constexpr int kSubfolders = 126;
constexpr int kPresets = 512;

// A user preset folder made once for the whole run and removed at exit.
class PresetFolder {
public:
    PresetFolder() {
        char pattern[] = "/tmp/qrt-library-bench-XXXXXX";
        root_ = ::mkdtemp(pattern) ? pattern : "";
        const std::vector<uint8_t> bytes =
            QRTVelmoraState::buildSingleSetup(Velmora::makeFactoryRecord(9), 0, 100);
        for (int f = 0; f < kSubfolders; ++f) QRTFiles::makeDirectory(folder(f));
        for (int p = 0; p < kPresets; ++p) {
            const std::string path = folder(p % kSubfolders) + "/Preset " + std::to_string(kPresets - p) + ".qrt";
            QRTFiles::writeAtomically(path, bytes.data(), bytes.size());
        }
    }
    ~PresetFolder() {
        if (!root_.empty()) std::system(("rm -rf '" + root_ + "'").c_str());
    }
    const std::string& root() const { return root_; }

private:
    std::string folder(int f) const { return root_ + "/Folder " + std::to_string(kSubfolders - f); }
    std::string root_;
};

void UserPresetScan(benchmark::State& state) {
    static PresetFolder folder;
    QRTPresetLibrary library(folder.root());
    for (auto _ : state) {
        library.rescanUserPresets();
        benchmark::DoNotOptimize(library.group(QRTPresetLibrary::kMyPresets).categories.data());
    }
    const QRTPresetGroup& mine = library.group(QRTPresetLibrary::kMyPresets);
    state.counters["folders"] = static_cast<double>(mine.categories.size());
    state.counters["listed"] = static_cast<double>(mine.categories.empty() ? 0 : mine.categories[0].entries.size());
}
BENCHMARK(UserPresetScan)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
