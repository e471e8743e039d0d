// The LV2 editor in a minimal UI host of our own, under a virtual X server: the host
// must hear the editor's size through ui:resize as the editor opens, not only when it
// changes later. Hosts that size their window from ui:resize (Qtractor) otherwise open it
// at a size of their own (640x480) with margins around the editor. The editor's window
// states no minimum size, before or after a zoom: GTK hosts (Ardour, through suil) fix
// their window at that minimum once it is shown, and a zoom then crops the editor.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "EditorTraceCapture.h"

#include <lv2/core/lv2.h>
#include <lv2/data-access/data-access.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>
// Last: Xlib defines macros (None, Bool, Status) that clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

std::map<std::string, LV2_URID> gUrids;
LV2_URID mapUri(LV2_URID_Map_Handle, const char* uri) {
    auto [it, added] = gUrids.emplace(uri, static_cast<LV2_URID>(gUrids.size() + 1));
    return it->second;
}
LV2_Worker_Status scheduleWork(LV2_Worker_Schedule_Handle, uint32_t, const void*) { return LV2_WORKER_SUCCESS; }

std::vector<std::pair<int, int>> gResizes;
int uiResize(LV2UI_Feature_Handle, int width, int height) {
    gResizes.emplace_back(width, height);
    return 0;
}
void uiWrite(LV2UI_Controller, uint32_t, uint32_t, uint32_t, const void*) {}

TEST(Lv2UiSize, TheHostHearsTheEditorsSizeAsItOpens) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) GTEST_SKIP() << "no X display";
    // Settings of our own: no stored zoom from elsewhere.
    // The zoom below is stored there: every run starts afresh.
    const std::string home = testing::TempDir() + "lv2-ui-size-home";
    std::filesystem::remove_all(home);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);

    void* module = dlopen(QRT_LV2_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    auto dspEntry = reinterpret_cast<const LV2_Descriptor* (*)(uint32_t)>(dlsym(module, "lv2_descriptor"));
    auto uiEntry = reinterpret_cast<const LV2UI_Descriptor* (*)(uint32_t)>(dlsym(module, "lv2ui_descriptor"));
    ASSERT_TRUE(dspEntry && uiEntry);
    const LV2_Descriptor* dsp = dspEntry(0);
    const LV2UI_Descriptor* ui = uiEntry(0);
    ASSERT_TRUE(dsp && ui);

    LV2_URID_Map map{nullptr, &mapUri};
    const int32_t block = 512;
    const float rate = 48000.0f;
    const LV2_URID atomInt = mapUri(nullptr, "http://lv2plug.in/ns/ext/atom#Int");
    const LV2_URID atomFloat = mapUri(nullptr, "http://lv2plug.in/ns/ext/atom#Float");
    const LV2_Options_Option options[] = {
        {LV2_OPTIONS_INSTANCE, 0, mapUri(nullptr, "http://lv2plug.in/ns/ext/buf-size#maxBlockLength"), sizeof block,
         atomInt, &block},
        {LV2_OPTIONS_INSTANCE, 0, mapUri(nullptr, "http://lv2plug.in/ns/ext/parameters#sampleRate"), sizeof rate,
         atomFloat, &rate},
        {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
    LV2_Worker_Schedule worker{nullptr, &scheduleWork};
    const LV2_Feature mapFeature{LV2_URID__map, &map};
    const LV2_Feature optionsFeature{LV2_OPTIONS__options, const_cast<LV2_Options_Option*>(options)};
    const LV2_Feature workerFeature{LV2_WORKER__schedule, &worker};
    const LV2_Feature* dspFeatures[] = {&mapFeature, &optionsFeature, &workerFeature, nullptr};
    LV2_Handle instance = dsp->instantiate(dsp, rate, QRT_LV2_BUNDLE, dspFeatures);
    ASSERT_NE(instance, nullptr);

    const int screen = DefaultScreen(display);
    const Window parent = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 640, 480, 0, 0, 0);
    XMapWindow(display, parent);
    XSync(display, False);
    LV2UI_Resize resize{nullptr, &uiResize};
    const LV2_Feature parentFeature{LV2_UI__parent, reinterpret_cast<void*>(parent)};
    const LV2_Feature resizeFeature{LV2_UI__resize, &resize};
    // DPF's editor reaches the instance directly (instance and data access).
    const LV2_Feature instanceFeature{LV2_INSTANCE_ACCESS_URI, instance};
    LV2_Extension_Data_Feature data{dsp->extension_data};
    const LV2_Feature dataFeature{LV2_DATA_ACCESS_URI, &data};
    const LV2_Feature* uiFeatures[] = {&mapFeature,      &optionsFeature, &parentFeature, &resizeFeature,
                                       &instanceFeature, &dataFeature,    nullptr};
    LV2UI_Widget widget = nullptr;
    EditorTraceCapture trace;
    LV2UI_Handle handle =
        ui->instantiate(ui, dsp->URI, QRT_LV2_BUNDLE, &uiWrite, nullptr, &widget, uiFeatures);
    const std::string traced = trace.finish();
    ASSERT_NE(handle, nullptr);
    // The texts that name the format say LV2 (about box, version, folder button).
    EXPECT_NE(traced.find(EditorTraceCapture::expectedLine("LV2 plug-in for Linux", "lv2")), std::string::npos)
        << traced;

    // The editor's own size at zoom 100 %, told at once.
    ASSERT_FALSE(gResizes.empty()) << "ui:resize was not called as the editor opened";
    EXPECT_EQ(gResizes.front(), std::make_pair(400, 327));
    const Window editor = reinterpret_cast<Window>(widget);
    XWindowAttributes a{};
    XGetWindowAttributes(display, editor, &a);
    EXPECT_EQ(std::make_pair(a.width, a.height), gResizes.back());
    const auto expectNoMinimum = [&](const char* when) {
        XSizeHints hints{};
        long supplied = 0;
        XSync(display, False);
        ASSERT_TRUE(XGetWMNormalHints(display, editor, &hints, &supplied)) << when;
        EXPECT_FALSE(hints.flags & PMinSize) << when << ": minimum " << hints.min_width << "x" << hints.min_height;
    };
    expectNoMinimum("at open");

    // One wheel notch up on the zoom field (the bar's left end): 105 %, told to the host.
    auto idle = ui->extension_data ? static_cast<const LV2UI_Idle_Interface*>(ui->extension_data(LV2_UI__idleInterface))
                                   : nullptr;
    ASSERT_NE(idle, nullptr);
    for (int button : {4}) {
        XEvent e{};
        e.xbutton.type = ButtonPress;
        e.xbutton.display = display;
        e.xbutton.window = editor;
        e.xbutton.root = RootWindow(display, screen);
        e.xbutton.x = 30;
        e.xbutton.y = 13;
        e.xbutton.button = static_cast<unsigned>(button);
        e.xbutton.same_screen = True;
        XSendEvent(display, editor, True, ButtonPressMask, &e);
        e.xbutton.type = ButtonRelease;
        XSendEvent(display, editor, True, ButtonReleaseMask, &e);
    }
    XSync(display, False);
    for (int i = 0; i < 20 && gResizes.back() != std::make_pair(420, 343); ++i) {
        idle->idle(handle);
        XSync(display, False);
    }
    EXPECT_EQ(gResizes.back(), std::make_pair(420, 343));
    expectNoMinimum("after a zoom");

    ui->cleanup(handle);
    dsp->cleanup(instance);
    XDestroyWindow(display, parent);
    XCloseDisplay(display);
    dlclose(module);
}

}  // namespace
