#pragma once

// DPF's compile-time description of the stereo plug-in: what sets it apart from the other
// variant (channels, name, identifiers); the rest is shared.

#define DISTRHO_PLUGIN_NAME "QRT Velmora"
#define DISTRHO_PLUGIN_URI "https://www.vantreel.example/plugins/qrt-velmora"
#define DISTRHO_PLUGIN_CLAP_ID "example.vantreel.qrt-velmora"

#define DISTRHO_PLUGIN_NUM_INPUTS 2
#define DISTRHO_PLUGIN_NUM_OUTPUTS 2

#define DISTRHO_PLUGIN_VST3_CATEGORIES "Fx|Dynamics|Stereo"
#define DISTRHO_PLUGIN_CLAP_FEATURES "audio-effect", "compressor", "stereo"

// The label hosts may show, and the four-character id the VST3 class ids derive from.
#define QRT_DPF_LABEL "QRT_Velmora"
#define QRT_DPF_UNIQUE_ID d_cconst('V', 'L', 'M', 's')

#include "../VelmoraDpfInfo.h"
