// `velmora artwork`: writes the editor's embedded images as PNG files, for review and tests.
#include <string>
#include <vector>

#include "QRTResources.h"
#include "VelmoraArtworkCommand.h"
#include "cli.h"

namespace {

constexpr const char* kUsage =
    "Usage: velmora artwork ID OUT.png\n"
    "       velmora artwork --all DIR\n"
    "\n"
    "Writes an image embedded in the editor exactly as it decodes (its full pixel size),\n"
    "or all of them as DIR/ID.png. Images: 11128 12128 12129 12130 12139 12151 12152\n"
    "12153 12171 12173 12177 12181 12200 90001.\n";

int run(std::span<const std::string> args) {
    std::vector<std::string> copy{"artwork"};
    copy.insert(copy.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : copy) argv.push_back(a.data());
    const int status = runArtworkCommand(static_cast<int>(argv.size()), argv.data());
    QRTReleaseGuiResources();  // the process ends right after a command
    return status;
}

const velmora_cli::Registration reg{{"artwork", "write the editor's embedded images as PNG files", kUsage, &run, 60}};

}  // namespace
