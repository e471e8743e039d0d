#pragma once

// What the module's entry points do. Kept apart from the exported symbols so that
// tests and tools can register the plug-in in-process.

#include "AAX_Interfaces.h"

// Describes the effect to the host: one effect with a mono and a stereo native
// variant, 67 meters, three factories and the page-table resource. -20004 when the
// host cannot give a descriptor, component or property map; 0x8000FFFF when anything
// throws.
AAX_Result QRT_AAX_RegisterPlugin(AAX_IACFUnknown* host, AAX_IACFUnknown** definition);
AAX_Result QRT_AAX_Startup(AAX_IACFUnknown* host);
AAX_Result QRT_AAX_Shutdown(AAX_IACFUnknown* host);
// Live framework objects of this module.
int32_t QRT_AAX_LiveObjects();
