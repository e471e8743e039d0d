/*
 * Implements the artwork subcommand. runArtworkCommand checks the argument count, then either
 * writes every entry of kArtworkImages into a directory or parses and validates one id and writes
 * it to the given path. Each write registers the artwork, builds a bitmap from the id, saves its
 * surface through the headless toolkit's PNG writer and releases the bitmap. Failures are reported
 * on stderr.
 */
#include "VelmoraArtworkCommand.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "CQRTWrappers.h"
#include "VelmoraArtwork.h"
#include "toolkit/Headless.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: velmora artwork ID OUT.png     write one embedded image\n"
                 "       velmora artwork --all DIR      write every embedded image as DIR/ID.png\n");
    return 2;
}

bool parseId(const char* text, int32_t& id) {
    char* end = nullptr;
    // strtol sets errno only on failure, so it is cleared first to tell an out-of-range value from
    // a stale error.
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    // "12a" fails on the trailing character, "" fails because nothing was parsed, and "-5" fails
    // as negative.
    if (errno != 0 || end == text || *end != '\0' || v < 0 || v > 0x7FFFFFFF) return false;
    id = static_cast<int32_t>(v);
    return true;
}

// Decodes the embedded image and writes its pixels as they came out of the decoder.
bool writeImage(int32_t id, const std::string& path) {
    Velmora::registerArtwork();
    auto* bitmap = new Vantreel::CQRTBitmap(id);
    cairo_surface_t* surface = bitmap->getSurface();
    const bool ok = surface && qtk::writeSurfacePNG(surface, path);
    // The bitmap is released whether or not the write succeeded.
    bitmap->forget();
    if (!ok) std::fprintf(stderr, "velmora artwork: could not write %s\n", path.c_str());
    return ok;
}

}  // namespace

int runArtworkCommand(int argc, char** argv) {
    if (argc != 3) return usage();
    if (std::strcmp(argv[1], "--all") == 0) {
        const std::string dir = argv[2];
        std::error_code error;
        // The error_code overload does not throw, and a directory that already exists is not an
        // error.
        std::filesystem::create_directory(dir, error);
        if (error) {
            std::fprintf(stderr, "velmora artwork: could not create %s: %s\n", dir.c_str(), error.message().c_str());
            return 1;
        }
        int failures = 0;
        // Every image is attempted even after a failure, and any failure makes the exit code 1.
        for (const Velmora::ArtworkImage& image : Velmora::kArtworkImages)
            if (!writeImage(image.id, dir + "/" + std::to_string(image.id) + ".png")) ++failures;
        return failures == 0 ? 0 : 1;
    }
    int32_t id = 0;
    if (!parseId(argv[1], id)) return usage();
    // An id that parses but is not in kArtworkImages exits with 1, not the usage code 2.
    if (!Velmora::findArtworkImage(id)) {
        std::fprintf(stderr, "velmora artwork: no embedded image has id %s\n", argv[1]);
        return 1;
    }
    return writeImage(id, argv[2]) ? 0 : 1;
}
