#pragma once

// DPF's compile-time description shared by both plug-ins. Each variant's DistrhoPluginInfo.h
// defines its channels, name and identifiers, then includes this file for everything else.

#define DISTRHO_PLUGIN_BRAND "Vantreel"

#define DISTRHO_PLUGIN_IS_RT_SAFE 1
#define DISTRHO_PLUGIN_WANT_LATENCY 0
#define DISTRHO_PLUGIN_WANT_PROGRAMS 1
#define DISTRHO_PLUGIN_WANT_STATE 1
#define DISTRHO_PLUGIN_WANT_FULL_STATE 1
#define DISTRHO_PLUGIN_WANT_TIMEPOS 1
// The editor works on the instance's preset manager (setups, undo, zoom), so the UI lives
// in the plug-in's module and reaches the instance directly.
#define DISTRHO_PLUGIN_WANT_DIRECT_ACCESS 1

#define DISTRHO_PLUGIN_HAS_UI 1
#define DISTRHO_UI_USE_CAIRO 1
#define DISTRHO_UI_USER_RESIZABLE 0
// The editor's frame at zoom 1: 400 x 275 points plus the 52-point preset band.
#define DISTRHO_UI_DEFAULT_WIDTH 400
#define DISTRHO_UI_DEFAULT_HEIGHT 327

#define DISTRHO_PLUGIN_LV2_CATEGORY "lv2:CompressorPlugin"
// The gain reduction inside Ardour's mixer strip (LV2 inline display).
#define DISTRHO_PLUGIN_WANT_LV2_INLINE_DISPLAY 1
// The factory bank and the user's preset files in CLAP hosts' preset browsers.
#define DISTRHO_PLUGIN_WANT_CLAP_PRESET_DISCOVERY 1
