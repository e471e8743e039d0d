#pragma once

#include <string>
#include <string_view>
#include <vector>

// The plug-in format the running module was built as, and what follows from it: the
// texts that name the format to the user (the about box's host line, the configuration
// menu's version text, the browser's folder button) and where the user manual installed
// with the module is found.
//
// One value per loaded module: every module links its own copy of the framework, so an
// LV2 and a VST3 build loaded into one host each keep their own. The format's host
// adapter sets it once, on the host's main or UI thread, before it builds an editor
// (the DPF adapter from DPF's format name; the AAX module keeps the default); editors
// read it on the UI thread while they build their views. Nothing else writes it.
namespace QRTPluginFormat {

enum class Format { AAX, LV2, VST3, CLAP, JACK };

void set(Format format);
Format current();

// "aax", "lv2", "vst3", "clap", "jack": the format's tag in the version text.
const char* tag(Format format);
// A tag (as above, any case) or DPF's format name ("LV2", "JACK/Standalone", …); false
// when it names none of ours.
bool parse(std::string_view name, Format& format);

// The about box's line under the version: which host format this build is for.
const char* hostLine(Format format);
// The browser button that opens the user preset folder: the AAX build keeps the
// Windows wording its users know; elsewhere it says what it does.
const char* folderButtonText(Format format);

// The user manual installed with this module, or "" when none is found. Looks, from the
// folder of the module (or program) that holds this code upwards, for
// share/doc/<package>/manual/index.html and .local/share/doc/<package>/manual/index.html
// (so a module under /usr/lib/lv2, /usr/local/bin, ~/.vst3, ~/.clap or ~/.local/bin and a
// build folder's plugins/ all find the manual installed or built beside them), then in
// the package's folder /usr/share/doc/<package>/manual/ and last under /usr/local (where
// a system-wide install from the sources puts it while its plug-ins go to /usr/lib).
// The first file that exists wins.
std::string installedManual(const std::string& package);
// The same search from a given folder, with the given prefixes tried last, in order.
std::string findManualFrom(const std::string& folder, const std::string& package,
                           const std::vector<std::string>& prefixes);
// Where installedManual() starts and which prefixes it tries last, instead of this
// module's folder and /usr, /usr/local; an empty folder restores those. For tests.
void setManualSearch(std::string moduleFolder, std::vector<std::string> prefixes);

}  // namespace QRTPluginFormat
