// The CLAP preset discovery factory of a DPF-built plug-in: one provider that declares the
// factory bank (inside the plug-in) and the user preset folder (.qrt files), and reads a
// preset's name, load key and categories for the host's browser. The host crawls the
// folder and watches it itself; each file's metadata is read afresh when asked.
// Loading goes the other way, through the preset load extension the DPF wrapper offers
// (patch 19), which calls QRT_DPF::Plugin::loadPresetFromLocation.
//
// Threads: every function here may be called from any host thread, several at once
// (CLAP asks that of the factory); a provider is used by one thread at a time.
#include "DistrhoPluginInfo.h"

#if DISTRHO_PLUGIN_WANT_CLAP_PRESET_DISCOVERY

#include <cstring>
#include <new>
#include <string>

#include "DistrhoPlugin.hpp"
#include "QRT_DPF_ClapPresetTypes.h"
#include "QRT_DPF_PresetCatalogue.h"

namespace {

constexpr qrt_clap_universal_plugin_id_t kPluginId = {"clap", DISTRHO_PLUGIN_CLAP_ID};

const qrt_clap_preset_discovery_provider_descriptor_t kDescriptor = {
    CLAP_VERSION, DISTRHO_PLUGIN_CLAP_ID ".presets", DISTRHO_PLUGIN_NAME " presets", DISTRHO_PLUGIN_BRAND};

struct Provider {
    qrt_clap_preset_discovery_provider_t clap{};
    const qrt_clap_preset_discovery_indexer_t* indexer = nullptr;
    std::string userFolder;
};

Provider* self(const qrt_clap_preset_discovery_provider_t* p) { return static_cast<Provider*>(p->provider_data); }

bool CLAP_ABI providerInit(const qrt_clap_preset_discovery_provider_t* p) {
    Provider* provider = self(p);
    const qrt_clap_preset_discovery_indexer_t* indexer = provider->indexer;
    const qrt_clap_preset_discovery_filetype_t filetype = {DISTRHO_PLUGIN_NAME " preset", "A preset saved from the preset bar",
                                                           QRT_DPF::kPresetFileExtension};
    if (indexer->declare_filetype && !indexer->declare_filetype(indexer, &filetype)) return false;
    const qrt_clap_preset_discovery_location_t factory = {QRT_CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT, "Factory presets",
                                                          QRT_CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr};
    if (indexer->declare_location && !indexer->declare_location(indexer, &factory)) return false;
    provider->userFolder = QRT_DPF::userPresetFolder();
    if (!provider->userFolder.empty() && indexer->declare_location) {
        const qrt_clap_preset_discovery_location_t user = {QRT_CLAP_PRESET_DISCOVERY_IS_USER_CONTENT, "My presets",
                                                           QRT_CLAP_PRESET_DISCOVERY_LOCATION_FILE,
                                                           provider->userFolder.c_str()};
        indexer->declare_location(indexer, &user);  // a host that refuses it still gets the bank
    }
    return true;
}

void CLAP_ABI providerDestroy(const qrt_clap_preset_discovery_provider_t* p) { delete self(p); }

void describe(const qrt_clap_preset_discovery_metadata_receiver_t* receiver, const QRT_DPF::CataloguedPreset& preset,
              uint32_t flags) {
    if (receiver->add_plugin_id) receiver->add_plugin_id(receiver, &kPluginId);
    if (receiver->set_flags) receiver->set_flags(receiver, flags);
    if (receiver->add_creator && (flags & QRT_CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT))
        receiver->add_creator(receiver, DISTRHO_PLUGIN_BRAND);
    // The browser's categories, for the host to map onto its own; the plug-in's kind first.
    if (receiver->add_feature) {
        receiver->add_feature(receiver, "audio-effect");
        for (const std::string& category : preset.categories) receiver->add_feature(receiver, category.c_str());
    }
}

bool CLAP_ABI providerGetMetadata(const qrt_clap_preset_discovery_provider_t*, uint32_t kind, const char* location,
                                  const qrt_clap_preset_discovery_metadata_receiver_t* receiver) {
    if (!receiver || !receiver->begin_preset) return false;
    if (kind == QRT_CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN) {
        for (const QRT_DPF::CataloguedPreset& preset : QRT_DPF::factoryPresets()) {
            if (!receiver->begin_preset(receiver, preset.name.c_str(), preset.loadKey.c_str())) break;
            describe(receiver, preset, QRT_CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT);
        }
        return true;
    }
    QRT_DPF::CataloguedPreset preset;
    int32_t osError = 0;
    std::string error;
    if (kind != QRT_CLAP_PRESET_DISCOVERY_LOCATION_FILE || !location) {
        error = "unknown preset location";
    } else if (QRT_DPF::userPresetInfo(location, preset, osError, error)) {
        // A file holds one preset: no load key.
        if (receiver->begin_preset(receiver, preset.name.c_str(), nullptr))
            describe(receiver, preset, QRT_CLAP_PRESET_DISCOVERY_IS_USER_CONTENT);
        return true;
    }
    if (receiver->on_error) receiver->on_error(receiver, osError, error.c_str());
    return false;
}

const void* CLAP_ABI providerGetExtension(const qrt_clap_preset_discovery_provider_t*, const char*) { return nullptr; }

uint32_t CLAP_ABI factoryCount(const qrt_clap_preset_discovery_factory_t*) { return 1; }

const qrt_clap_preset_discovery_provider_descriptor_t* CLAP_ABI factoryDescriptor(const qrt_clap_preset_discovery_factory_t*,
                                                                                  uint32_t index) {
    return index == 0 ? &kDescriptor : nullptr;
}

const qrt_clap_preset_discovery_provider_t* CLAP_ABI factoryCreate(const qrt_clap_preset_discovery_factory_t*,
                                                                   const qrt_clap_preset_discovery_indexer_t* indexer,
                                                                   const char* id) {
    if (!indexer || !id || std::strcmp(id, kDescriptor.id) != 0) return nullptr;
    auto* provider = new (std::nothrow) Provider;
    if (!provider) return nullptr;
    provider->indexer = indexer;
    provider->clap = {&kDescriptor, provider, providerInit, providerDestroy, providerGetMetadata, providerGetExtension};
    return &provider->clap;
}

const qrt_clap_preset_discovery_factory_t kFactory = {factoryCount, factoryDescriptor, factoryCreate};

}  // namespace

START_NAMESPACE_DISTRHO
const void* getClapPresetDiscoveryFactory() { return &kFactory; }
END_NAMESPACE_DISTRHO

#endif
