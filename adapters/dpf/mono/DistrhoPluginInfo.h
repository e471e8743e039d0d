#pragma once

// DPF's compile-time description of the mono plug-in: what sets it apart from the other
// variant (channels, name, identifiers); the rest is shared.

#define DISTRHO_PLUGIN_NAME "QRT Velmora Mono"
#define DISTRHO_PLUGIN_URI "https://www.vantreel.example/plugins/qrt-velmora-mono"
#define DISTRHO_PLUGIN_CLAP_ID "example.vantreel.qrt-velmora-mono"

#define DISTRHO_PLUGIN_NUM_INPUTS 1
#define DISTRHO_PLUGIN_NUM_OUTPUTS 1

#define DISTRHO_PLUGIN_VST3_CATEGORIES "Fx|Dynamics|Mono"
#define DISTRHO_PLUGIN_CLAP_FEATURES "audio-effect", "compressor", "mono"

// The label hosts may show, and the four-character id the VST3 class ids derive from.
#define QRT_DPF_LABEL "QRT_Velmora_Mono"
#define QRT_DPF_UNIQUE_ID d_cconst('V', 'L', 'M', 'm')

#include "../VelmoraDpfInfo.h"
