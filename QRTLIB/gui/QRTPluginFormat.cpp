/*
 * Keeps the module's plug-in format in a function-local static that starts as AAX, and maps each
 * format to its user-facing texts through one table. A format missing from that table gets the
 * first row's texts. parse tries the standalone names first, then the tags, ignoring case. A
 * second static holds the manual search start. While its folder is empty, installedManual starts
 * from the module's own folder and tries /usr, then /usr/local; otherwise it uses the folder and
 * prefixes given to setManualSearch.
 */
#include "QRTPluginFormat.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>

#include "QRTFiles.h"

namespace QRTPluginFormat {

namespace {

// A function-local static is initialised on first use, so code running during static
// initialisation in other files still reads AAX.
Format& slot() {
    static Format format = Format::AAX;
    return format;
}

std::pair<std::string, std::vector<std::string>>& searchSlot() {
    static std::pair<std::string, std::vector<std::string>> search;
    return search;
}

struct Texts {
    Format format;
    const char* tag;
    const char* hostLine;
    const char* folderButton;
};

// The system the module was built for, in the host line; on Windows the folder button
// keeps the wording Windows users know.
#ifdef _WIN32
#define QRT_SYSTEM_NAME "Windows"
#define QRT_FOLDER_BUTTON "Show file in Explorer"
#else
#define QRT_SYSTEM_NAME "Linux"
#define QRT_FOLDER_BUTTON "Show in file manager"
#endif

// The row order is the order in which parse tries the tags. The AAX row's folder text is the same
// on every system.
constexpr Texts kTexts[] = {
    {Format::AAX, "aax", "AAX Native by Avid Technology", "Show file in Explorer"},
    {Format::LV2, "lv2", "LV2 plug-in for " QRT_SYSTEM_NAME, QRT_FOLDER_BUTTON},
    {Format::VST3, "vst3", "VST3 plug-in for " QRT_SYSTEM_NAME, QRT_FOLDER_BUTTON},
    {Format::CLAP, "clap", "CLAP plug-in for " QRT_SYSTEM_NAME, QRT_FOLDER_BUTTON},
    {Format::JACK, "jack", "JACK standalone for " QRT_SYSTEM_NAME, QRT_FOLDER_BUTTON},
};

const Texts& texts(Format format) {
    for (const Texts& t : kTexts)
        if (t.format == format) return t;
    return kTexts[0];
}

// Matches tags such as "Lv2" against "lv2". The unsigned char cast keeps bytes above 127 from
// reaching tolower as negative values.
bool sameLetters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

// With the error_code overload, a missing or unreadable path answers false instead of throwing.
bool isFile(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::is_regular_file(p, ec);
}

}  // namespace

void set(Format format) { slot() = format; }
Format current() { return slot(); }

const char* tag(Format format) { return texts(format).tag; }
const char* hostLine(Format format) { return texts(format).hostLine; }
const char* folderButtonText(Format format) { return texts(format).folderButton; }

bool parse(std::string_view name, Format& format) {
    // Checked before the table because neither name equals a tag; "STANDALONE" in any case also
    // gives JACK.
    if (sameLetters(name, "JACK/Standalone") || sameLetters(name, "Standalone")) {
        format = Format::JACK;
        return true;
    }
    for (const Texts& t : kTexts)
        if (sameLetters(name, t.tag)) {
            format = t.format;
            return true;
        }
    return false;
}

std::string findManualFrom(const std::string& folder, const std::string& package,
                           const std::vector<std::string>& prefixes) {
    // Appended at each level: from /usr/lib/lv2 the walk tries
    // /usr/lib/lv2/share/doc/<package>/manual/index.html, then /usr/lib/share/..., then
    // /usr/share/..., each also with .local before share.
    const std::filesystem::path tail = std::filesystem::path("share") / "doc" / package / "manual" / "index.html";
    if (!folder.empty()) {
        // Deep enough for ~/.vst3/X.vst3/Contents/x86_64-linux/ to reach the home folder.
        std::filesystem::path at = folder;
        // Tries the start folder and at most five of its parents.
        for (int up = 0; up < 6 && !at.empty(); ++up) {
            for (const std::filesystem::path& candidate : {at / tail, at / ".local" / tail})
                if (isFile(candidate)) return candidate.string();
            // The root's parent is the root itself, so without this stop the remaining rounds
            // would test the same two candidates again.
            if (at == at.root_path()) break;
            at = at.parent_path();
        }
    }
    // Reached only when the upward walk found nothing; the prefixes are tried in the order given.
    for (const std::string& prefix : prefixes) {
        const std::filesystem::path system = std::filesystem::path(prefix) / tail;
        if (isFile(system)) return system.string();
    }
    return {};
}

void setManualSearch(std::string moduleFolder, std::vector<std::string> prefixes) {
    // Both parts are replaced together. An empty folder makes installedManual ignore the prefixes
    // passed here as well and use /usr and /usr/local.
    searchSlot() = {std::move(moduleFolder), std::move(prefixes)};
}

std::string installedManual(const std::string& package) {
    const auto& [folder, prefixes] = searchSlot();
    if (folder.empty()) return findManualFrom(QRTFiles::moduleFolder(), package, {"/usr", "/usr/local"});
    return findManualFrom(folder, package, prefixes);
}

}  // namespace QRTPluginFormat
