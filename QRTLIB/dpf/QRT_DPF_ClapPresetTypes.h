/*
 * The factory hands the host one provider per descriptor it lists, and the host's indexer is bound
 * to that provider when it is created. The provider's init declares file types and locations to
 * that indexer. get_metadata then reports each preset at a location to a receiver: begin_preset
 * opens a preset, and the setter calls that follow describe it. Loading runs back through the
 * plug-in's preset load extension, with the same location kind, location and load key. The host
 * side of that extension is told the outcome.
 */
#pragma once

// CLAP's preset discovery factory and preset load extension (CLAP 1.2), which the CLAP
// headers DPF 1.6 bundles (1.1.1) predate: the few structures both sides use, declared
// as CLAP documents them, with CLAP's names behind a qrt_ prefix so that they never
// clash with newer headers. Used by the adapter (QRT_DPF_ClapPresets.cpp) and our host.
#include <cstdint>

#include "clap/version.h"

extern "C" {

// Each interface has two id strings, a final one and a compat one. A lookup that should find
// either must compare against both.
inline constexpr const char kQrtClapPresetDiscoveryFactoryId[] = "clap.preset-discovery-factory/2";
inline constexpr const char kQrtClapPresetDiscoveryFactoryIdCompat[] = "clap.preset-discovery-factory/draft-2";
inline constexpr const char kQrtClapExtPresetLoad[] = "clap.preset-load/2";
inline constexpr const char kQrtClapExtPresetLoadCompat[] = "clap.preset-load.draft/2";

// FILE pairs with a path in the location field. PLUGIN means presets held inside the plug-in
// binary and pairs with a null location. The adapter reports an error for any other kind.
enum qrt_clap_preset_discovery_location_kind : uint32_t {
    QRT_CLAP_PRESET_DISCOVERY_LOCATION_FILE = 0,
    QRT_CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN = 1,
};

// Single bits, so they can be ORed into the flags fields of locations, soundpacks and presets. The
// adapter sets exactly one of the factory or user bits.
enum qrt_clap_preset_discovery_flags : uint32_t {
    QRT_CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT = 1 << 0,
    QRT_CLAP_PRESET_DISCOVERY_IS_USER_CONTENT = 1 << 1,
    QRT_CLAP_PRESET_DISCOVERY_IS_DEMO_CONTENT = 1 << 2,
    QRT_CLAP_PRESET_DISCOVERY_IS_FAVORITE = 1 << 3,
};

typedef uint64_t qrt_clap_timestamp_t;  // seconds since 1970; 0: unknown

typedef struct qrt_clap_universal_plugin_id {
    const char* abi;  // "clap"
    const char* id;
} qrt_clap_universal_plugin_id_t;

// receiver_data belongs to whoever builds the receiver. Any member may be null, so a caller checks
// each one before use. Calls after a true begin_preset describe that preset until the next
// begin_preset. A false return makes the adapter stop listing factory presets.
typedef struct qrt_clap_preset_discovery_metadata_receiver {
    void* receiver_data;
    void(CLAP_ABI* on_error)(const struct qrt_clap_preset_discovery_metadata_receiver* receiver, int32_t os_error,
                             const char* error_message);
    // load_key tells apart several presets in one location. The adapter passes null for a user
    // file, since that file holds a single preset.
    bool(CLAP_ABI* begin_preset)(const struct qrt_clap_preset_discovery_metadata_receiver* receiver, const char* name,
                                 const char* load_key);
    void(CLAP_ABI* add_plugin_id)(const struct qrt_clap_preset_discovery_metadata_receiver* receiver,
                                  const qrt_clap_universal_plugin_id_t* plugin_id);
    void(CLAP_ABI* set_soundpack_id)(const struct qrt_clap_preset_discovery_metadata_receiver* receiver,
                                     const char* soundpack_id);
    void(CLAP_ABI* set_flags)(const struct qrt_clap_preset_discovery_metadata_receiver* receiver, uint32_t flags);
    void(CLAP_ABI* add_creator)(const struct qrt_clap_preset_discovery_metadata_receiver* receiver, const char* creator);
    void(CLAP_ABI* set_description)(const struct qrt_clap_preset_discovery_metadata_receiver* receiver,
                                    const char* description);
    void(CLAP_ABI* set_timestamps)(const struct qrt_clap_preset_discovery_metadata_receiver* receiver,
                                   qrt_clap_timestamp_t creation_time, qrt_clap_timestamp_t modification_time);
    void(CLAP_ABI* add_feature)(const struct qrt_clap_preset_discovery_metadata_receiver* receiver, const char* feature);
    void(CLAP_ABI* add_extra_info)(const struct qrt_clap_preset_discovery_metadata_receiver* receiver, const char* key,
                                   const char* value);
} qrt_clap_preset_discovery_metadata_receiver_t;

typedef struct qrt_clap_preset_discovery_filetype {
    const char* name;
    const char* description;     // optional
    const char* file_extension;  // without the dot; empty or null: every file
} qrt_clap_preset_discovery_filetype_t;

// The adapter's user folder goes in as a FILE location, so the host crawls and watches it. The
// factory bank goes in as a PLUGIN location.
typedef struct qrt_clap_preset_discovery_location {
    uint32_t flags;        // qrt_clap_preset_discovery_flags
    const char* name;
    uint32_t kind;         // qrt_clap_preset_discovery_location_kind
    const char* location;  // a file or folder for FILE, null for PLUGIN
} qrt_clap_preset_discovery_location_t;

typedef struct qrt_clap_preset_discovery_soundpack {
    uint32_t flags;
    const char* id;
    const char* name;
    const char* description;
    const char* homepage_url;
    const char* vendor;
    const char* image_path;
    qrt_clap_timestamp_t release_timestamp;
} qrt_clap_preset_discovery_soundpack_t;

// The id here is what factory create matches against. The adapter's id is the plug-in's CLAP id
// with ".presets" appended.
typedef struct qrt_clap_preset_discovery_provider_descriptor {
    clap_version_t clap_version;
    const char* id;
    const char* name;
    const char* vendor;
} qrt_clap_preset_discovery_provider_descriptor_t;

// provider_data points back to the adapter's own object, and destroy frees it. After destroy the
// provider must not be used. init may declare things to the indexer given at create, and a false
// return reports failure.
typedef struct qrt_clap_preset_discovery_provider {
    const qrt_clap_preset_discovery_provider_descriptor_t* desc;
    void* provider_data;
    bool(CLAP_ABI* init)(const struct qrt_clap_preset_discovery_provider* provider);
    void(CLAP_ABI* destroy)(const struct qrt_clap_preset_discovery_provider* provider);
    bool(CLAP_ABI* get_metadata)(const struct qrt_clap_preset_discovery_provider* provider, uint32_t location_kind,
                                 const char* location, const qrt_clap_preset_discovery_metadata_receiver_t* receiver);
    const void*(CLAP_ABI* get_extension)(const struct qrt_clap_preset_discovery_provider* provider,
                                         const char* extension_id);
} qrt_clap_preset_discovery_provider_t;

// The plug-in calls these members, and the host implements them. A false return from
// declare_filetype or from the factory location makes the adapter's init fail. A refused user
// location is ignored.
typedef struct qrt_clap_preset_discovery_indexer {
    clap_version_t clap_version;
    const char* name;
    const char* vendor;
    const char* url;
    const char* version;
    void* indexer_data;
    bool(CLAP_ABI* declare_filetype)(const struct qrt_clap_preset_discovery_indexer* indexer,
                                     const qrt_clap_preset_discovery_filetype_t* filetype);
    bool(CLAP_ABI* declare_location)(const struct qrt_clap_preset_discovery_indexer* indexer,
                                     const qrt_clap_preset_discovery_location_t* location);
    bool(CLAP_ABI* declare_soundpack)(const struct qrt_clap_preset_discovery_indexer* indexer,
                                      const qrt_clap_preset_discovery_soundpack_t* soundpack);
    const void*(CLAP_ABI* get_extension)(const struct qrt_clap_preset_discovery_indexer* indexer,
                                         const char* extension_id);
} qrt_clap_preset_discovery_indexer_t;

// count and get_descriptor list providers by index, and the adapter returns null past index 0.
// create returns null for a null indexer or an unknown provider id.
typedef struct qrt_clap_preset_discovery_factory {
    uint32_t(CLAP_ABI* count)(const struct qrt_clap_preset_discovery_factory* factory);
    const qrt_clap_preset_discovery_provider_descriptor_t*(CLAP_ABI* get_descriptor)(
        const struct qrt_clap_preset_discovery_factory* factory, uint32_t index);
    const qrt_clap_preset_discovery_provider_t*(CLAP_ABI* create)(const struct qrt_clap_preset_discovery_factory* factory,
                                                                  const qrt_clap_preset_discovery_indexer_t* indexer,
                                                                  const char* provider_id);
} qrt_clap_preset_discovery_factory_t;

// Receives exactly the kind, location and load key the receiver was given during discovery.
// Returns false on failure.
typedef struct qrt_clap_plugin_preset_load {
    bool(CLAP_ABI* from_location)(const struct clap_plugin* plugin, uint32_t location_kind, const char* location,
                                  const char* load_key);
} qrt_clap_plugin_preset_load_t;

// The host side, through which the plug-in reports a load's failure, with an OS error code, or its
// success.
typedef struct qrt_clap_host_preset_load {
    void(CLAP_ABI* on_error)(const struct clap_host* host, uint32_t location_kind, const char* location,
                             const char* load_key, int32_t os_error, const char* msg);
    void(CLAP_ABI* loaded)(const struct clap_host* host, uint32_t location_kind, const char* location,
                           const char* load_key);
} qrt_clap_host_preset_load_t;

}  // extern "C"
