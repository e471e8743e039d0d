// Fonts on Windows, without fontconfig. The editor asks for "Arial" and "Comic Sans MS";
// on Linux fontconfig answers with Liberation Sans and Comic Neue, and the plug-in ships
// those very files so it looks the same here. They are looked for, in order:
//   1. the VST3 bundle's Contents/Resources/Fonts (the module sits in Contents/x86_64-win);
//   2. the "QRTVelmora Fonts" folder beside a CLAP module (a CLAP is a single file; the
//      build and the zip put the fonts there);
//   3. the Fonts folder of the installed program (the installer's InstallLocation);
//   4. Windows' own Arial and Comic Sans MS (Arial has Liberation Sans's metrics, so the
//      layout stays; a CLAP module copied without its font folder finds nothing else);
// and drawn through FreeType with the settings Linux uses (createFontFaceFromBytes).
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <vector>

#include "QRTFiles.h"
#include "QRTWideText.h"
#include "toolkit/Font.h"
#include "toolkit/Geometry.h"

namespace qtk {

namespace {

struct Substitute {
    const char* family;       // asked for, compared without case
    const char* resolved;     // the family Linux resolves it to
    const char* shippedFile;  // the file shipped with the plug-in
    const char* systemFile;   // Windows' own font of that name
};
constexpr Substitute kSubstitutes[] = {
    {"Arial", "Liberation Sans", "LiberationSans-Regular.ttf", "arial.ttf"},
    {"Comic Sans MS", "Comic Neue", "ComicNeue-Regular.otf", "comic.ttf"},
};

bool sameName(const std::string& a, const char* b) {
    const std::string bb = b;
    return a.size() == bb.size() && std::equal(a.begin(), a.end(), bb.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string folderOfThisModule() {
    HMODULE module = nullptr;
    if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              reinterpret_cast<LPCWSTR>(&folderOfThisModule), &module))
        return {};
    std::wstring path(32768, L'\0');
    const DWORD n = ::GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0 || n >= path.size()) return {};
    path.resize(n);
    std::string folder = QRTWideText::narrow(path);
    std::replace(folder.begin(), folder.end(), '\\', '/');
    return folder.substr(0, folder.find_last_of('/'));
}

std::string installedFolder() {
    wchar_t value[1024] = {};
    DWORD size = sizeof value;
    if (::RegGetValueW(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Vantreel QRT Velmora",
                       L"InstallLocation", RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY, nullptr, value, &size) != ERROR_SUCCESS)
        return {};
    std::string folder = QRTWideText::narrow(value);
    std::replace(folder.begin(), folder.end(), '\\', '/');
    return folder;
}

std::string systemFontsFolder() {
    wchar_t windows[MAX_PATH] = {};
    const UINT n = ::GetWindowsDirectoryW(windows, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return {};
    std::string folder = QRTWideText::narrow(windows);
    std::replace(folder.begin(), folder.end(), '\\', '/');
    return folder + "/Fonts";
}

bool readFont(const std::string& path, std::string& bytes) {
    std::vector<uint8_t> data;
    if (!QRTFiles::readWhole(path, data, 64u << 20)) return false;
    bytes.assign(data.begin(), data.end());
    return true;
}

}  // namespace

FontDesc::FontDesc(const std::string& name, double size, int32_t style) : mName(name), mSize(size), mStyle(style) {
    const Substitute* substitute = nullptr;
    for (const Substitute& s : kSubstitutes)
        if (sameName(name, s.family) || sameName(name, s.resolved)) substitute = &s;
    if (substitute) {
        std::vector<std::string> candidates;
        if (const std::string module = folderOfThisModule(); !module.empty()) {
            candidates.push_back(module + "/../Resources/Fonts/" + substitute->shippedFile);
            candidates.push_back(module + "/QRTVelmora Fonts/" + substitute->shippedFile);
        }
        if (const std::string installed = installedFolder(); !installed.empty())
            candidates.push_back(installed + "/Fonts/" + substitute->shippedFile);
        if (const std::string system = systemFontsFolder(); !system.empty())
            candidates.push_back(system + "/" + substitute->systemFile);
        for (const std::string& path : candidates) {
            std::string bytes;
            if (!readFont(path, bytes)) continue;
            if ((mFace = createFontFaceFromBytes(std::move(bytes)))) {
                mOptions = fileFontOptions();
                mResolvedFile = path;
                mResolvedFamily = path.find(substitute->shippedFile) != std::string::npos ? substitute->resolved
                                                                                          : substitute->family;
                return;
            }
        }
    }
    // Anything else, or nothing found: Cairo's own choice through the Windows font system.
    mFace = cairo_toy_font_face_create(name.c_str(),
                                       (style & kItalicFace) ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                                       (style & kBoldFace) ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    if (cairo_font_face_status(mFace) != CAIRO_STATUS_SUCCESS) {
        cairo_font_face_destroy(mFace);
        mFace = nullptr;
        return;
    }
    mResolvedFamily = name;
}

FontDesc::~FontDesc() {
    if (mFace) cairo_font_face_destroy(mFace);
}

void releaseFontCaches() { cairo_debug_reset_static_data(); }

}  // namespace qtk
