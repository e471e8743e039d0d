// win-editor-shot: opens a CLAP plug-in's editor embedded in a window of ours (a child
// window, the way a Windows DAW shows it), runs the message loop and the editor's timers
// for a while, then reads back what is on the screen in the editor's area and writes it
// as a 24-bit BMP. It prints the number of distinct colours seen there, so a test can
// tell a painted editor from an empty (black or single-colour) child window.
//
//   win-editor-shot MODULE.clap OUT.bmp [--seconds S] [--id PLUGIN_ID]
//
// Exit status: 0 the editor opened and the picture was written, 1 a failure, 2 usage.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "X11Support.h"
#include "clap/entry.h"
#include "clap/ext/gui.h"
#include "clap/ext/timer-support.h"
#include "clap/host.h"
#include "clap/plugin-factory.h"
#include "clap/plugin.h"

namespace {

// A registered plug-in timer; next is the tick count at which run fires it again.
struct Timer {
    clap_id id;
    uint32_t periodMs;
    ULONGLONG next;
};
// Globals shared by the host callbacks and run; the host pointer the callbacks receive is ignored.
std::vector<Timer> gTimers;
clap_id gNextTimer = 1;
bool gCallbackRequested = false;

bool registerTimer(const clap_host_t*, uint32_t periodMs, clap_id* id) {
    // A period of 0 becomes 30 ms, and the first firing comes one period after registration.
    const uint32_t period = periodMs ? periodMs : 30;
    gTimers.push_back({gNextTimer, period, ::GetTickCount64() + period});
    *id = gNextTimer++;
    return true;
}
bool unregisterTimer(const clap_host_t*, clap_id id) {
    for (auto it = gTimers.begin(); it != gTimers.end(); ++it)
        if (it->id == id) {
            gTimers.erase(it);
            return true;
        }
    return false;
}
const clap_host_timer_support_t kTimers = {&registerTimer, &unregisterTimer};

void guiNothing(const clap_host_t*) {}
bool guiResize(const clap_host_t*, uint32_t, uint32_t) { return true; }
bool guiShowHide(const clap_host_t*) { return true; }
void guiClosed(const clap_host_t*, bool) {}
// The order follows clap_host_gui: resize hints changed, request resize, request show, request
// hide, closed. A resize request is accepted without changing the host window, and show and hide
// requests are acknowledged without acting.
const clap_host_gui_t kGui = {&guiNothing, &guiResize, &guiShowHide, &guiShowHide, &guiClosed};

const void* hostExtension(const clap_host_t*, const char* id) {
    if (std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0) return &kTimers;
    if (std::strcmp(id, CLAP_EXT_GUI) == 0) return &kGui;
    // The plug-in gets null for any extension id other than timer support and gui.
    return nullptr;
}
void requestNothing(const clap_host_t*) {}
// Only a flag is set here. run calls on_main_thread on its next pass, once, however many requests
// came in between.
void requestCallback(const clap_host_t*) { gCallbackRequested = true; }

std::wstring widen(const std::string& text) {
    // The first call asks for the length including the terminating null. For "abc" it gives 4, a
    // buffer of 4 is filled, and the resize drops the null to leave 3. If n is 0, the buffer holds
    // one char and the result is empty.
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring out(static_cast<size_t>(n > 0 ? n : 1), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out.data(), n);
    out.resize(out.size() - 1);
    return out;
}

// Runs messages and due timers for `ms` milliseconds.
void run(const clap_plugin_t* plugin, const clap_plugin_timer_support_t* timer, DWORD ms) {
    const ULONGLONG end = ::GetTickCount64() + ms;
    while (::GetTickCount64() < end) {
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
        const ULONGLONG now = ::GetTickCount64();
        // Indexing rather than iterators keeps the loop valid if on_timer registers a timer, since
        // push_back may reallocate. A due timer fires once per pass and is rescheduled from now,
        // so a late timer does not fire repeatedly to catch up.
        for (size_t i = 0; i < gTimers.size(); ++i)
            if (now >= gTimers[i].next) {
                gTimers[i].next = now + gTimers[i].periodMs;
                if (timer) timer->on_timer(plugin, gTimers[i].id);
            }
        if (gCallbackRequested) {
            gCallbackRequested = false;
            plugin->on_main_thread(plugin);
        }
        ::Sleep(5);
    }
}

// What the screen shows in `area` (screen pixels), as rows of BGR bytes, bottom-up.
bool capture(const RECT& area, std::vector<uint8_t>& pixels, int& width, int& height) {
    // area is in screen coordinates; a rectangle with no width or height returns false before the
    // screen is touched.
    width = area.right - area.left;
    height = area.bottom - area.top;
    if (width <= 0 || height <= 0) return false;
    HDC screen = ::GetDC(nullptr);
    HDC memory = ::CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    // A positive biHeight makes the DIB bottom-up, the row order a BMP file stores, so writeBmp
    // can write the bytes unchanged.
    HBITMAP bitmap = ::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool ok = bitmap != nullptr;
    if (ok) {
        HGDIOBJ old = ::SelectObject(memory, bitmap);
        ok = ::BitBlt(memory, 0, 0, width, height, screen, area.left, area.top, SRCCOPY) != 0;
        ::GdiFlush();
        // Each row is padded to a multiple of 4 bytes: width 101 needs 303 bytes, rounded up to
        // 304.
        const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
        pixels.assign(static_cast<uint8_t*>(bits), static_cast<uint8_t*>(bits) + stride * static_cast<size_t>(height));
        ::SelectObject(memory, old);
        ::DeleteObject(bitmap);
    }
    ::DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);
    return ok;
}

bool writeBmp(const std::string& path, const std::vector<uint8_t>& pixels, int width, int height) {
    BITMAPFILEHEADER file{};
    BITMAPINFOHEADER head{};
    head.biSize = sizeof head;
    head.biWidth = width;
    head.biHeight = height;
    head.biPlanes = 1;
    head.biBitCount = 24;
    head.biCompression = BI_RGB;
    // The bitmap file type. bfOffBits is the 14-byte file header plus the 40-byte info header, so
    // the pixels start at byte 54; the rows arrive already padded from capture.
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof file + sizeof head;
    file.bfSize = static_cast<DWORD>(file.bfOffBits + pixels.size());
    FILE* out = _wfopen(widen(path).c_str(), L"wb");
    if (!out) return false;
    const bool ok = std::fwrite(&file, sizeof file, 1, out) == 1 && std::fwrite(&head, sizeof head, 1, out) == 1 &&
                    std::fwrite(pixels.data(), 1, pixels.size(), out) == pixels.size();
    // fclose is checked too, since buffered data may only reach the file then.
    return std::fclose(out) == 0 && ok;
}

int fail(const char* what) {
    std::fprintf(stderr, "win-editor-shot: %s\n", what);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: win-editor-shot MODULE.clap OUT.bmp [--seconds S] [--id PLUGIN_ID]\n");
        return 2;
    }
    const std::string modulePath = argv[1], outPath = argv[2];
    double seconds = 3.0;
    std::string wantedId;
    // Options come in name/value pairs from argv[3]. An unrecognised name skips its value too, and
    // a trailing name without a value is ignored. A non-numeric --seconds gives 0 from atof, so
    // run returns at once.
    for (int i = 3; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::atof(argv[i + 1]);
        else if (std::strcmp(argv[i], "--id") == 0) wantedId = argv[i + 1];
    }

    HMODULE module = ::LoadLibraryW(widen(modulePath).c_str());
    if (!module) return fail("cannot load the module");
    const auto* entry = reinterpret_cast<const clap_plugin_entry_t*>(::GetProcAddress(module, "clap_entry"));
    if (!entry || !entry->init(modulePath.c_str())) return fail("no clap_entry, or it refused to start");
    const auto* factory = static_cast<const clap_plugin_factory_t*>(entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
    if (!factory || factory->get_plugin_count(factory) == 0) return fail("no plug-in factory");
    // Defaults to the factory's first plug-in. With --id, the last descriptor whose id matches
    // replaces it, and an id that matches none leaves the first.
    const clap_plugin_descriptor_t* descriptor = factory->get_plugin_descriptor(factory, 0);
    for (uint32_t i = 0; !wantedId.empty() && i < factory->get_plugin_count(factory); ++i)
        if (wantedId == factory->get_plugin_descriptor(factory, i)->id) descriptor = factory->get_plugin_descriptor(factory, i);

    clap_host_t host{};
    host.clap_version = CLAP_VERSION;
    host.name = "win-editor-shot";
    host.vendor = "QRT tests";
    host.url = "";
    host.version = "1";
    host.get_extension = &hostExtension;
    host.request_restart = &requestNothing;
    host.request_process = &requestNothing;
    host.request_callback = &requestCallback;
    const clap_plugin_t* plugin = factory->create_plugin(factory, &host, descriptor->id);
    if (!plugin || !plugin->init(plugin)) return fail("the plug-in did not initialise");
    const auto* gui = static_cast<const clap_plugin_gui_t*>(plugin->get_extension(plugin, CLAP_EXT_GUI));
    const auto* timer =
        static_cast<const clap_plugin_timer_support_t*>(plugin->get_extension(plugin, CLAP_EXT_TIMER_SUPPORT));
    // false asks for an embedded rather than a floating editor, matching the child window this
    // tool provides.
    if (!gui || !gui->is_api_supported(plugin, CLAP_WINDOW_API_WIN32, false)) return fail("no embedded win32 editor");
    if (!gui->create(plugin, CLAP_WINDOW_API_WIN32, false)) return fail("the editor was not created");
    uint32_t width = 0, height = 0;
    // The size is read before the host window exists, so the window can be created to fit the
    // editor.
    if (!gui->get_size(plugin, &width, &height) || width == 0 || height == 0) return fail("the editor has no size");

    qtk::x11::acquirePointerConnection();
    const uintptr_t window = qtk::x11::createHostWindow(width, height, "win-editor-shot host");
    if (!window) {
        std::fprintf(stderr, "win-editor-shot: no host window (error %lu)\n", ::GetLastError());
        return 1;
    }
    clap_window_t parent{};
    parent.api = CLAP_WINDOW_API_WIN32;
    parent.win32 = reinterpret_cast<clap_hwnd>(window);
    if (!gui->set_parent(plugin, &parent)) return fail("the editor refused the host window");
    gui->show(plugin);
    // seconds is converted to milliseconds; 2.5 gives 2500 ms of messages and timers before the
    // capture.
    run(plugin, timer, static_cast<DWORD>(seconds * 1000.0));

    // The editor's area as the screen shows it.
    RECT area{0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
    ::MapWindowPoints(reinterpret_cast<HWND>(window), nullptr, reinterpret_cast<POINT*>(&area), 2);
    // By now the area, taken from the window's client origin at the editor's size, has been mapped
    // to screen coordinates, because capture copies from the screen.
    std::vector<uint8_t> pixels;
    int w = 0, h = 0;
    const bool captured = capture(area, pixels, w, h);
    std::set<uint32_t> colours;
    // Uses the same padded stride as capture. Each pixel's three bytes are packed into one key,
    // blue lowest, so the set counts distinct colours; a failed capture leaves it empty and 0 is
    // printed.
    const size_t stride = (static_cast<size_t>(w) * 3 + 3) & ~size_t{3};
    for (int y = 0; captured && y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = pixels.data() + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 3;
            colours.insert(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                           static_cast<uint32_t>(p[2]) << 16);
        }
    std::printf("editor %ux%u embedded; %zu distinct colours on screen\n", width, height, colours.size());

    // Teardown runs editor, then plug-in, then entry, then host window. The pixels are already in
    // our own vector, so the BMP can be written afterwards.
    gui->hide(plugin);
    gui->destroy(plugin);
    plugin->destroy(plugin);
    entry->deinit();
    qtk::x11::destroyHostWindow(window);
    qtk::x11::releasePointerConnection();
    if (!captured || !writeBmp(outPath, pixels, w, h)) return fail("cannot capture or write the picture");
    return 0;
}
