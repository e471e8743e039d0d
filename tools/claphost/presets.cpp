/*
 * Implements the presets and load commands against a dynamically loaded CLAP module. For presets,
 * each provider from the preset discovery factory is created with an indexer whose callbacks fill
 * a Declared record while the provider starts. The declared locations are then read through
 * get_metadata with a Receiver that holds one preset at a time and prints it when the next begins
 * or the read ends. For load, the module's first plug-in is created with a fixed host offering the
 * preset load and params extensions, so what the plug-in reports back is printed. Library keeps
 * the module loaded and its entry initialized until the command returns.
 */
#include "presets.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "QRT_DPF_ClapPresetTypes.h"
#include "clap/entry.h"
#include "clap/ext/params.h"
#include "clap/host.h"
#include "clap/plugin-factory.h"
#include "clap/plugin.h"

namespace {

// Loads the module with all symbols resolved at once and kept local, then initializes clap_entry
// with the module path; ok is true only when both succeed. The destructor calls deinit only after
// a successful init and dlclose whenever dlopen succeeded, so a failed init still unloads the
// module.
struct Library {
    void* handle = nullptr;
    const clap_plugin_entry_t* entry = nullptr;
    bool ok = false;
    explicit Library(const std::string& path) {
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            std::fprintf(stderr, "claphost: cannot load %s: %s\n", path.c_str(), dlerror());
            return;
        }
        entry = static_cast<const clap_plugin_entry_t*>(dlsym(handle, "clap_entry"));
        ok = entry && entry->init(path.c_str());
        if (!ok) std::fprintf(stderr, "claphost: no usable clap_entry in %s\n", path.c_str());
    }
    ~Library() {
        if (ok) entry->deinit();
        if (handle) dlclose(handle);
    }
};

// ---------------------------------------------------------------- discovery

struct Declared {
    // Extensions from declareFiletype. An empty entry stands for a type without an extension, and
    // hasExtension lets it match any file.
    std::vector<std::string> extensions;
    struct Location {
        std::string name;
        uint32_t kind, flags;
        std::string path;
    };
    // Holds only locations whose kind and path agree, as declareLocation checks; presetsCommand
    // reads them after the provider's init returns.
    std::vector<Location> locations;
};

// Factory wins when both bits are set, and neither bit gives "-".
const char* flagsText(uint32_t flags) {
    if (flags & QRT_CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT) return "factory";
    if (flags & QRT_CLAP_PRESET_DISCOVERY_IS_USER_CONTENT) return "user";
    return "-";
}

// A type without a name is refused and adds no extension. A missing extension is stored as empty
// and printed as .*, so every file under a declared folder is then read.
bool CLAP_ABI declareFiletype(const qrt_clap_preset_discovery_indexer_t* indexer,
                              const qrt_clap_preset_discovery_filetype_t* type) {
    if (!type || !type->name) return false;
    static_cast<Declared*>(indexer->indexer_data)->extensions.push_back(type->file_extension ? type->file_extension : "");
    std::printf("filetype \"%s\" .%s\n", type->name, type->file_extension ? type->file_extension : "*");
    return true;
}

// Keeps a location only when the plug-in kind comes without a path and any other kind comes with
// one. A refused location is neither stored nor printed, so it is never read. A file location
// prints as location "NAME" file DIR factory, and the plug-in one as location "NAME" plugin
// factory.
bool CLAP_ABI declareLocation(const qrt_clap_preset_discovery_indexer_t* indexer,
                              const qrt_clap_preset_discovery_location_t* l) {
    if (!l || !l->name) return false;
    const bool plugin = l->kind == QRT_CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN;
    if (plugin != (l->location == nullptr)) return false;  // a plug-in location has no path, a file one has
    static_cast<Declared*>(indexer->indexer_data)
        ->locations.push_back({l->name, l->kind, l->flags, l->location ? l->location : ""});
    std::printf("location \"%s\" %s%s%s %s\n", l->name, plugin ? "plugin" : "file", plugin ? "" : " ",
                l->location ? l->location : "", flagsText(l->flags));
    return true;
}

// Soundpacks are accepted and dropped, and the indexer offers no extensions of its own.
bool CLAP_ABI declareSoundpack(const qrt_clap_preset_discovery_indexer_t*, const qrt_clap_preset_discovery_soundpack_t*) {
    return true;
}
const void* CLAP_ABI indexerExtension(const qrt_clap_preset_discovery_indexer_t*, const char*) { return nullptr; }

// Collects one location's presets and prints each when the next begins or the call ends.
struct Receiver {
    // Label printed after in=, either the file path or plugin, fixed for one whole get_metadata
    // call.
    std::string where;
    // True from beginPreset until the next flush, so each preset prints exactly once.
    bool open = false;
    std::string name, key, plugin, features;
    uint32_t flags = 0;
    // Set by onError, so the read counts as failed even when get_metadata itself returns true.
    bool failed = false;
    void flush() {
        if (!open) return;
        std::printf("preset \"%s\" key=%s in=%s flags=%s plugin=%s features=%s\n", name.c_str(), key.c_str(), where.c_str(),
                    flagsText(flags), plugin.c_str(), features.c_str());
        open = false;
    }
};
// Recovers the Receiver that readLocation puts in receiver_data; every receiver callback reaches
// its state through this.
Receiver& rx(const qrt_clap_preset_discovery_metadata_receiver_t* r) { return *static_cast<Receiver*>(r->receiver_data); }

// Flushes first, so the preset being described prints before the error line that interrupts it.
void CLAP_ABI onError(const qrt_clap_preset_discovery_metadata_receiver_t* r, int32_t os, const char* message) {
    rx(r).flush();
    rx(r).failed = true;
    std::printf("error in=%s os_error=%d: %s\n", rx(r).where.c_str(), os, message ? message : "");
}
// Prints the previous preset and then resets every field, so plug-in ids, features and flags never
// carry over from one preset to the next.
bool CLAP_ABI beginPreset(const qrt_clap_preset_discovery_metadata_receiver_t* r, const char* name, const char* key) {
    Receiver& x = rx(r);
    x.flush();
    x.open = true;
    x.name = name ? name : "";
    x.key = key ? key : "-";
    x.plugin.clear();
    x.features.clear();
    x.flags = 0;
    return true;
}
// Joins ids as ABI:ID with commas, so two calls give x:one,y:two; a null abi or id prints as an
// empty part.
void CLAP_ABI addPluginId(const qrt_clap_preset_discovery_metadata_receiver_t* r, const qrt_clap_universal_plugin_id_t* id) {
    if (id) rx(r).plugin += std::string(rx(r).plugin.empty() ? "" : ",") + (id->abi ? id->abi : "") + ":" + (id->id ? id->id : "");
}
// Soundpack, creators, description, timestamps and extra info are accepted but not printed.
void CLAP_ABI setSoundpack(const qrt_clap_preset_discovery_metadata_receiver_t*, const char*) {}
void CLAP_ABI setFlags(const qrt_clap_preset_discovery_metadata_receiver_t* r, uint32_t flags) { rx(r).flags = flags; }
void CLAP_ABI addCreator(const qrt_clap_preset_discovery_metadata_receiver_t*, const char*) {}
void CLAP_ABI setDescription(const qrt_clap_preset_discovery_metadata_receiver_t*, const char*) {}
void CLAP_ABI setTimestamps(const qrt_clap_preset_discovery_metadata_receiver_t*, qrt_clap_timestamp_t, qrt_clap_timestamp_t) {}
// Features are joined with semicolons, so two calls give a;b.
void CLAP_ABI addFeature(const qrt_clap_preset_discovery_metadata_receiver_t* r, const char* feature) {
    if (feature) rx(r).features += std::string(rx(r).features.empty() ? "" : ";") + feature;
}
void CLAP_ABI addExtraInfo(const qrt_clap_preset_discovery_metadata_receiver_t*, const char*, const char*) {}

// Reads one location with a fresh Receiver. The receiver table is initialized positionally, so its
// callbacks must follow the struct's field order. The last flush prints the final preset, which no
// later beginPreset would. Returns true only when get_metadata succeeds and no on_error arrived.
bool readLocation(const qrt_clap_preset_discovery_provider_t* provider, uint32_t kind, const char* location,
                  const std::string& where) {
    Receiver x;
    x.where = where;
    const qrt_clap_preset_discovery_metadata_receiver_t receiver = {
        &x, onError, beginPreset, addPluginId, setSoundpack, setFlags, addCreator, setDescription, setTimestamps, addFeature,
        addExtraInfo};
    const bool ok = provider->get_metadata(provider, kind, location, &receiver);
    x.flush();
    return ok && !x.failed;
}

bool hasExtension(const std::filesystem::path& p, const std::vector<std::string>& extensions) {
    for (const std::string& e : extensions)
        if (e.empty() || p.extension() == "." + e) return true;
    return false;
}

}  // namespace

// Accepts exactly MODULE, or MODULE --file PATH. The main discovery factory id is tried first,
// then the compat one. Each provider is created, started, read and destroyed in turn, and one
// failure does not stop the others. The status is 0 only when every provider started and every
// read succeeded, so a factory with no providers gives 0.
int presetsCommand(const std::vector<std::string>& args) {
    if (args.empty() || (args.size() != 1 && !(args.size() == 3 && args[1] == "--file"))) {
        std::fprintf(stderr, "claphost: usage: claphost presets MODULE.clap [--file PATH]\n");
        return 2;
    }
    Library lib(args[0]);
    if (!lib.ok) return 1;
    const auto* factory =
        static_cast<const qrt_clap_preset_discovery_factory_t*>(lib.entry->get_factory(kQrtClapPresetDiscoveryFactoryId));
    if (!factory)
        factory = static_cast<const qrt_clap_preset_discovery_factory_t*>(
            lib.entry->get_factory(kQrtClapPresetDiscoveryFactoryIdCompat));
    if (!factory) {
        std::printf("no preset discovery factory\n");
        return 1;
    }
    bool ok = true;
    for (uint32_t i = 0; i < factory->count(factory); ++i) {
        const qrt_clap_preset_discovery_provider_descriptor_t* d = factory->get_descriptor(factory, i);
        // A missing descriptor is skipped without counting as a failure.
        if (!d) continue;
        std::printf("provider %s \"%s\" by \"%s\"\n", d->id, d->name ? d->name : "", d->vendor ? d->vendor : "");
        Declared declared;
        // Positional like the receiver table; indexer_data points at declared, which the declare
        // callbacks fill.
        const qrt_clap_preset_discovery_indexer_t indexer = {
            CLAP_VERSION, "claphost", "QRT", "", "1.0", &declared, declareFiletype, declareLocation, declareSoundpack,
            indexerExtension};
        const qrt_clap_preset_discovery_provider_t* provider = factory->create(factory, &indexer, d->id);
        // A provider that was created but fails init is still destroyed before it counts as
        // failed.
        if (!provider || !provider->init(provider)) {
            std::printf("provider %s failed to start\n", d->id);
            if (provider) provider->destroy(provider);
            ok = false;
            continue;
        }
        if (args.size() == 3) {
            // --file reads that path as a file location, whatever the provider declared. The call
            // comes before && ok, so it still runs after an earlier failure; the reads below rely
            // on the same order.
            ok = readLocation(provider, QRT_CLAP_PRESET_DISCOVERY_LOCATION_FILE, args[2].c_str(), args[2]) && ok;
        } else {
            for (const Declared::Location& l : declared.locations) {
                // The plug-in's own presets are read with a null location and labelled plugin.
                if (l.kind == QRT_CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN) {
                    ok = readLocation(provider, l.kind, nullptr, "plugin") && ok;
                    continue;
                }
                // Crawl as a host does: the location itself when a file, every matching file under it.
                std::vector<std::filesystem::path> files;
                // File system errors end the crawl quietly: a missing folder yields no files, an
                // error partway keeps the files found so far, and neither case changes ok.
                std::error_code ec;
                if (std::filesystem::is_regular_file(l.path, ec)) files.push_back(l.path);
                else
                    for (auto it = std::filesystem::recursive_directory_iterator(l.path, ec);
                         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
                        if (it->is_regular_file(ec) && hasExtension(it->path(), declared.extensions)) files.push_back(it->path());
                // Sorted so the preset lines come in path order, since directory iteration order
                // is unspecified.
                std::sort(files.begin(), files.end());
                for (const auto& f : files) ok = readLocation(provider, l.kind, f.c_str(), f.string()) && ok;
            }
        }
        provider->destroy(provider);
    }
    return ok ? 0 : 1;
}

// ---------------------------------------------------------------- load

namespace {

// Host side of preset load: the plug-in's reports are printed, with - for a missing location or
// key.
void CLAP_ABI hostOnError(const clap_host_t*, uint32_t kind, const char* location, const char* key, int32_t os,
                          const char* message) {
    std::printf("on_error kind=%u location=%s key=%s os_error=%d: %s\n", kind, location ? location : "-", key ? key : "-",
                os, message ? message : "");
}
void CLAP_ABI hostLoaded(const clap_host_t*, uint32_t kind, const char* location, const char* key) {
    std::printf("loaded kind=%u location=%s key=%s\n", kind, location ? location : "-", key ? key : "-");
}
const qrt_clap_host_preset_load_t kHostPresetLoad = {hostOnError, hostLoaded};

// Prints params rescan, with values appended only when that flag is set.
void CLAP_ABI hostRescan(const clap_host_t*, clap_param_rescan_flags flags) {
    std::printf("params rescan%s\n", (flags & CLAP_PARAM_RESCAN_VALUES) ? " values" : "");
}
// Clear and flush requests are accepted and ignored.
void CLAP_ABI hostClear(const clap_host_t*, clap_id, clap_param_clear_flags) {}
void CLAP_ABI hostRequestFlush(const clap_host_t*) {}
const clap_host_params_t kHostParams = {hostRescan, hostClear, hostRequestFlush};

// Offers only the preset load and params tables; any other id gets null.
const void* CLAP_ABI loadHostExtension(const clap_host_t*, const char* id) {
    if (std::strcmp(id, kQrtClapExtPresetLoad) == 0) return &kHostPresetLoad;
    if (std::strcmp(id, CLAP_EXT_PARAMS) == 0) return &kHostParams;
    return nullptr;
}
void CLAP_ABI noRequest(const clap_host_t*) {}
// No host_data, and requests for restart, processing and callbacks are all ignored.
const clap_host_t kLoadHost = {CLAP_VERSION, nullptr, "claphost", "QRT", "", "1.0", loadHostExtension, noRequest,
                               noRequest, noRequest};

}  // namespace

// Accepts MODULE plugin KEY or MODULE file PATH and always instantiates the first plug-in
// descriptor. A missing factory, no plug-ins, or a failed create or init returns 1 with nothing
// printed.
int loadCommand(const std::vector<std::string>& args) {
    if (args.size() != 3 || (args[1] != "plugin" && args[1] != "file")) {
        std::fprintf(stderr, "claphost: usage: claphost load MODULE.clap plugin KEY | file PATH\n");
        return 2;
    }
    Library lib(args[0]);
    if (!lib.ok) return 1;
    const auto* factory = static_cast<const clap_plugin_factory_t*>(lib.entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
    if (!factory || factory->get_plugin_count(factory) == 0) return 1;
    const clap_plugin_t* plugin = factory->create_plugin(factory, &kLoadHost, factory->get_plugin_descriptor(factory, 0)->id);
    if (!plugin || !plugin->init(plugin)) return 1;
    const auto* load = static_cast<const qrt_clap_plugin_preset_load_t*>(plugin->get_extension(plugin, kQrtClapExtPresetLoad));
    int status = 1;
    if (!load) {
        std::printf("no preset load extension\n");
    } else {
        // For plugin, the word is the key and the location is null; for file, load m.clap file
        // a.preset passes location a.preset and a null key.
        const bool inPlugin = args[1] == "plugin";
        const bool ok = load->from_location(plugin,
                                            inPlugin ? QRT_CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN
                                                     : QRT_CLAP_PRESET_DISCOVERY_LOCATION_FILE,
                                            inPlugin ? nullptr : args[2].c_str(), inPlugin ? args[2].c_str() : nullptr);
        std::printf("from_location: %s\n", ok ? "true" : "false");
        // Parameters print whether or not the load succeeded, showing the state after the attempt.
        const auto* params = static_cast<const clap_plugin_params_t*>(plugin->get_extension(plugin, CLAP_EXT_PARAMS));
        for (uint32_t i = 0; params && i < params->count(plugin); ++i) {
            clap_param_info_t info{};
            double value = 0.0;
            char text[256] = {};
            // A parameter whose info or value cannot be read is skipped. The result of
            // value_to_text is not checked, so a refusal prints whatever the zeroed buffer then
            // holds.
            if (!params->get_info(plugin, i, &info) || !params->get_value(plugin, info.id, &value)) continue;
            params->value_to_text(plugin, info.id, value, text, sizeof text);
            std::printf("%s=%s\n", info.name, text);
        }
        status = ok ? 0 : 1;
    }
    plugin->destroy(plugin);
    return status;
}
