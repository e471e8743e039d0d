#pragma once

// DPF's compile-time description of the mono plug-in. The two variants differ only in
// channels, name and identifiers; everything else comes from the shared product code.

#define DISTRHO_PLUGIN_BRAND "Vantreel"
#define DISTRHO_PLUGIN_NAME "QRT Velmora Mono"
#define DISTRHO_PLUGIN_URI "https://www.vantreel.example/plugins/qrt-velmora-mono"
#define DISTRHO_PLUGIN_CLAP_ID "example.vantreel.qrt-velmora-mono"

#define DISTRHO_PLUGIN_NUM_INPUTS 1
#define DISTRHO_PLUGIN_NUM_OUTPUTS 1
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
#define DISTRHO_PLUGIN_VST3_CATEGORIES "Fx|Dynamics|Mono"
#define DISTRHO_PLUGIN_CLAP_FEATURES "audio-effect", "compressor", "mono"

// The label hosts may show, and the four-character id the VST3 class ids derive from.
#define QRT_DPF_LABEL "QRT_Velmora_Mono"
#define QRT_DPF_UNIQUE_ID d_cconst('V', 'L', 'M', 'm')
