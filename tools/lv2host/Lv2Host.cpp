// The LV2 host behind lv2host (see Lv2Host.h). What a plug-in sees here is chosen to match
// what a DAW gives it, so that a render here is a render there:
// - options: bufsz:minBlockLength / maxBlockLength always, nominalBlockLength and
//   fixedBlockLength only when every block has the same size, param:sampleRate;
//   DPF-built plug-ins refuse to instantiate without the options feature;
// - a worker, because plug-ins with state (DPF's among them) refuse to load without one;
// - atom inputs carry an empty sequence each block, atom outputs are reset to their full
//   capacity each block, as LV2's atom extension asks of hosts;
// - every port is connected, optional ones included, so a plug-in never reads a null
//   buffer whatever its layout.

#include "Lv2Host.h"

#include <lilv/lilv.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/parameters/parameters.h>
#include <lv2/port-groups/port-groups.h>
#include <lv2/presets/presets.h>
#include <lv2/resize-port/resize-port.h>
#include <lv2/state/state.h>
#include <cairo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>

namespace lv2host {

namespace {

// Atom buffers start at 65536 bytes, and a port's rsz:minimumSize can only raise this. All atom
// ports share the one capacity, which is also offered to the plug-in as bufsz:sequenceSize.
constexpr size_t kDefaultAtomCapacity = 1 << 16;
constexpr const char* kInlineDisplayInterface = "http://harrisonconsoles.com/lv2/inlinedisplay#interface";
constexpr const char* kInlineDisplayQueueDraw = "http://harrisonconsoles.com/lv2/inlinedisplay#queue_draw";

// The extension's interface as Ardour declares it.
struct InlineSurface {
    unsigned char* data;
    // stride is counted in bytes per row. renderInlineDisplay accepts a surface only if stride is
    // at least width * 4, one 4-byte ARGB32 pixel per column, so rows may carry padding at their
    // end.
    int width, height, stride;
};
struct InlineDisplayInterface {
    // render gets the plug-in's own handle. The pixels are copied out of the returned surface
    // before renderInlineDisplay returns, so the host keeps no pointer into it.
    InlineSurface* (*render)(LV2_Handle instance, uint32_t width, uint32_t maxHeight);
};

// Owns a LilvNode for the length of a scope.
struct Node {
    LilvNode* node;
    explicit Node(LilvNode* n) : node(n) {}
    ~Node() { lilv_node_free(node); }
    // Copying is deleted so that each node is freed exactly once. The conversion below lets a Node
    // be passed straight to lilv calls that take a const LilvNode*.
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    operator const LilvNode*() const { return node; }
};

// A missing node becomes the empty string. Callers rely on this when a port has no symbol, a
// preset has no label, or a lookup found nothing.
std::string nodeText(const LilvNode* n) { return n ? lilv_node_as_string(n) : ""; }

// Every message from the plug-in goes to stderr behind a "plugin: " prefix. The log type is
// ignored, so errors, warnings and notes all look alike. The returned count leaves the prefix out.
int logVprintf(LV2_Log_Handle, LV2_URID, const char* fmt, va_list ap) {
    std::fputs("plugin: ", stderr);
    return std::vfprintf(stderr, fmt, ap);
}

// This variadic entry only packs its arguments into a va_list for logVprintf, which prints them.
int logPrintf(LV2_Log_Handle handle, LV2_URID type, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    const int n = logVprintf(handle, type, fmt, ap);
    va_end(ap);
    return n;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// URID map

UridMap::UridMap() {
    // The C callbacks get this object back through their handle. Captureless lambdas convert to
    // the plain function pointers the LV2 structs expect. The feature structs therefore point at
    // this map for as long as it lives at this address.
    map_.handle = this;
    map_.map = [](LV2_URID_Map_Handle h, const char* uri) { return static_cast<UridMap*>(h)->map(uri); };
    unmap_.handle = this;
    unmap_.unmap = [](LV2_URID_Unmap_Handle h, LV2_URID u) { return static_cast<UridMap*>(h)->unmap(u); };
}

// A null URI maps to 0. The lock is there because the run thread and the worker thread may both
// map URIs. A URI seen before returns its old ID, so each URI has exactly one ID.
LV2_URID UridMap::map(const char* uri) {
    if (!uri) return 0;
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = ids_.find(uri);
    if (found != ids_.end()) return found->second;
    uris_.emplace_back(uri);
    // The ID is the URI's position in uris_ plus one: the first URI mapped gets 1, the third gets
    // 3. This lets unmap index the vector directly.
    const auto id = static_cast<LV2_URID>(uris_.size());  // URIDs start at 1: 0 means none
    ids_.emplace(uri, id);
    return id;
}

const char* UridMap::unmap(LV2_URID urid) {
    std::lock_guard<std::mutex> lock(mutex_);
    // 0 and any ID never handed out both answer nullptr instead of indexing outside uris_.
    return urid >= 1 && urid <= uris_.size() ? uris_[urid - 1].c_str() : nullptr;
}

// ---------------------------------------------------------------------------------------
// World

World::World(const std::vector<std::string>& bundles) : world_(lilv_world_new()) {
    if (!world_) throw Error("lilv could not start");
    // With no bundles named, every bundle on the system LV2 path is loaded. Otherwise only the
    // specifications, the plug-in classes and the named bundles are loaded, so plug-ins come only
    // from those bundles.
    if (bundles.empty()) {
        lilv_world_load_all(world_);
        return;
    }
    lilv_world_load_specifications(world_);
    lilv_world_load_plugin_classes(world_);
    for (const std::string& b : bundles) {
        std::error_code ec;
        // The error code keeps absolute() from throwing. A bad path then fails the manifest check
        // below with a clear message.
        const std::string dir = std::filesystem::absolute(b, ec).lexically_normal().string();
        if (!std::filesystem::is_regular_file(dir + "/manifest.ttl"))
            throw Error("'" + b + "' is not an LV2 bundle (no manifest.ttl in it)");
        // lilv takes a bundle URI ending in a slash, so "dir" becomes "dir/", and a path that
        // already ends in one is left as it is.
        Node uri(lilv_new_file_uri(world_, nullptr, (dir.back() == '/' ? dir : dir + "/").c_str()));
        lilv_world_load_bundle(world_, uri.node);
    }
}

World::~World() { lilv_world_free(world_); }

const LilvPlugin* World::findPlugin(const std::string& uri) const {
    Node node(lilv_new_uri(world_, uri.c_str()));
    // A string lilv cannot turn into a URI gives a null node and reports the same error as an
    // unknown plug-in.
    const LilvPlugin* plugin = node.node ? lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world_), node) : nullptr;
    if (!plugin) throw Error("no LV2 plug-in '" + uri + "' ('lv2host list' shows the installed ones)");
    return plugin;
}

std::vector<std::string> World::listPlugins() const {
    std::vector<std::string> rows;
    const LilvPlugins* all = lilv_world_get_all_plugins(world_);
    LILV_FOREACH (plugins, i, all) {
        const LilvPlugin* p = lilv_plugins_get(all, i);
        LilvNode* name = lilv_plugin_get_name(p);
        // Each row is the URI, a tab and the name. Sorting the whole rows therefore orders the
        // listing by URI.
        rows.push_back(nodeText(lilv_plugin_get_uri(p)) + "\t" + nodeText(name));
        lilv_node_free(name);
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

std::string World::describe(const LilvPlugin* plugin) const {
    std::string text;
    LilvNode* name = lilv_plugin_get_name(plugin);
    text += nodeText(lilv_plugin_get_uri(plugin)) + "\n  name: " + nodeText(name) + "\n";
    lilv_node_free(name);
    Node audio(lilv_new_uri(world_, LV2_CORE__AudioPort)), control(lilv_new_uri(world_, LV2_CORE__ControlPort)),
        cv(lilv_new_uri(world_, LV2_CORE__CVPort)), atom(lilv_new_uri(world_, LV2_ATOM__AtomPort)),
        input(lilv_new_uri(world_, LV2_CORE__InputPort)), preset(lilv_new_uri(world_, LV2_PRESETS__Preset)),
        label(lilv_new_uri(world_, LILV_NS_RDFS "label"));
    text += "  ports (index symbol direction type [min default max] name):\n";
    const uint32_t n = lilv_plugin_get_num_ports(plugin);
    std::vector<float> lo(n), hi(n), def(n);
    lilv_plugin_get_port_ranges_float(plugin, lo.data(), hi.data(), def.data());
    for (uint32_t i = 0; i < n; ++i) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
        // Classes are tested in this fixed order and the first match wins. A port of none of these
        // classes is shown as "other".
        const char* kind = lilv_port_is_a(plugin, port, audio)     ? "audio"
                           : lilv_port_is_a(plugin, port, control) ? "control"
                           : lilv_port_is_a(plugin, port, cv)      ? "cv"
                           : lilv_port_is_a(plugin, port, atom)    ? "atom"
                                                                   : "other";
        LilvNode* portName = lilv_port_get_name(plugin, port);
        // snprintf cuts an overlong symbol at the buffer's 512 bytes instead of writing past it.
        char line[512];
        std::snprintf(line, sizeof line, "    %2u %-20s %-3s %-7s", i, nodeText(lilv_port_get_symbol(plugin, port)).c_str(),
                      lilv_port_is_a(plugin, port, input) ? "in" : "out", kind);
        text += line;
        // Only control ports have a meaningful min/default/max, so other port types print no
        // range.
        if (std::strcmp(kind, "control") == 0) {
            std::snprintf(line, sizeof line, " [%g %g %g]", static_cast<double>(lo[i]), static_cast<double>(def[i]),
                          static_cast<double>(hi[i]));
            text += line;
        }
        text += " " + nodeText(portName) + "\n";
        lilv_node_free(portName);
    }
    LilvNodes* presets = lilv_plugin_get_related(plugin, preset);
    text += "  presets:\n";
    LILV_FOREACH (nodes, i, presets) {
        const LilvNode* p = lilv_nodes_get(presets, i);
        // A preset's data may sit in its own file, so each preset is loaded before its rdfs:label
        // is looked up. A preset with no label prints an empty label.
        lilv_world_load_resource(world_, p);
        LilvNodes* labels = lilv_world_find_nodes(world_, p, label, nullptr);
        text += "    " + nodeText(p) + "\t" + (labels ? nodeText(lilv_nodes_get_first(labels)) : "") + "\n";
        lilv_nodes_free(labels);
    }
    lilv_nodes_free(presets);
    // These are the features the Instance constructor checks before it instantiates, so the
    // listing shows up front why a plug-in would be refused.
    LilvNodes* required = lilv_plugin_get_required_features(plugin);
    text += "  required features:";
    LILV_FOREACH (nodes, i, required) text += " " + nodeText(lilv_nodes_get(required, i));
    text += "\n";
    lilv_nodes_free(required);
    return text;
}

// The first preset that matches wins, in lilv's order, either by URI or by rdfs:label. A URI match
// answers the given text, a label match answers that preset's URI, and no match throws Error.
std::string World::resolvePreset(const LilvPlugin* plugin, const std::string& uriOrLabel) const {
    Node preset(lilv_new_uri(world_, LV2_PRESETS__Preset)), label(lilv_new_uri(world_, LILV_NS_RDFS "label"));
    LilvNodes* presets = lilv_plugin_get_related(plugin, preset);
    std::string found;
    LILV_FOREACH (nodes, i, presets) {
        const LilvNode* p = lilv_nodes_get(presets, i);
        if (nodeText(p) == uriOrLabel) found = uriOrLabel;
        // A preset matched by its URI is taken before its resource is loaded, so a URI lookup
        // never reads any label.
        if (!found.empty()) break;
        lilv_world_load_resource(world_, p);
        LilvNodes* labels = lilv_world_find_nodes(world_, p, label, nullptr);
        LILV_FOREACH (nodes, j, labels)
            if (nodeText(lilv_nodes_get(labels, j)) == uriOrLabel) found = nodeText(p);
        lilv_nodes_free(labels);
        if (!found.empty()) break;
    }
    lilv_nodes_free(presets);
    if (found.empty())
        throw Error("the plug-in has no preset '" + uriOrLabel + "' (by URI or label; 'lv2host info' lists them)");
    return found;
}

// ---------------------------------------------------------------------------------------
// Inline display

uint32_t InlineImage::at(int x, int y) const {
    // Coordinates outside the image answer 0 rather than reading outside pixels. Inside it, pixel
    // (3, 2) in an image with stride 800 starts at byte 2 * 800 + 3 * 4 = 1612.
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    uint32_t v;
    // memcpy reads the 4 bytes with no alignment requirement and keeps the native byte order that
    // Cairo's ARGB32 uses.
    std::memcpy(&v, pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(stride) + static_cast<size_t>(x) * 4, 4);
    return v;
}

void InlineImage::writePng(const std::string& path) const {
    // The method is const, so Cairo gets a private copy of the pixels to wrap.
    std::vector<uint8_t> copy = pixels;  // Cairo wants writable memory
    cairo_surface_t* s = cairo_image_surface_create_for_data(copy.data(), CAIRO_FORMAT_ARGB32, width, height, stride);
    const std::string temp = path + ".part";
    const cairo_status_t status = cairo_surface_write_to_png(s, temp.c_str());
    cairo_surface_destroy(s);
    // The PNG is written to path + ".part" and renamed over path only if Cairo succeeded. On any
    // failure the partial file is removed before Error is thrown.
    if (status != CAIRO_STATUS_SUCCESS || std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        throw Error("cannot write '" + path + "'");
    }
}

// ---------------------------------------------------------------------------------------
// Message ring

bool Instance::MessageRing::push(uint32_t size, const void* data) {
    // This is a single-producer, single-consumer byte ring. push only advances write_, pop only
    // advances read_, and both indices grow without bound. Positions wrap only in copyIn and
    // copyOut, and w - r is the number of bytes in use. Each record is a 4-byte length followed by
    // its payload.
    const size_t cap = bytes_.size();
    const size_t r = read_.load(std::memory_order_acquire), w = write_.load(std::memory_order_relaxed);
    const size_t used = w - r;
    // A record needs 4 + size bytes free. With a capacity of 65536 and 65530 bytes in use, 6 bytes
    // are free, so a 3-byte message (7 bytes) is refused and the caller sees false.
    if (cap - used < sizeof size + size) return false;
    copyIn(w, &size, sizeof size);
    copyIn(w + sizeof size, data, size);
    // The release store makes the record's bytes visible before the consumer can see the new write
    // index. The acquire load of read_ above pairs with pop's release store.
    write_.store(w + sizeof size + size, std::memory_order_release);
    return true;
}

// out only ever grows. Scratch buffers sized in advance therefore take ordinary messages without
// allocating. Equal indices mean the ring is empty.
bool Instance::MessageRing::pop(std::vector<uint8_t>& out, uint32_t& size) {
    const size_t r = read_.load(std::memory_order_relaxed), w = write_.load(std::memory_order_acquire);
    if (r == w) return false;
    copyOut(r, &size, sizeof size);
    if (out.size() < size) out.resize(size);
    copyOut(r + sizeof size, out.data(), size);
    // Releasing the new read index tells push that these bytes have been read and may be
    // overwritten.
    read_.store(r + sizeof size + size, std::memory_order_release);
    return true;
}

// Bytes are copied one by one through the modulo, so a record may wrap from the end of the storage
// back to its start.
void Instance::MessageRing::copyIn(size_t at, const void* data, size_t n) {
    const auto* src = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < n; ++i) bytes_[(at + i) % bytes_.size()] = src[i];
}

void Instance::MessageRing::copyOut(size_t at, void* data, size_t n) const {
    auto* dst = static_cast<uint8_t*>(data);
    for (size_t i = 0; i < n; ++i) dst[i] = bytes_[(at + i) % bytes_.size()];
}

// ---------------------------------------------------------------------------------------
// Instance

Instance::Instance(World& world, const std::string& uri, double rate, const BlockPlan& plan, uint32_t inputChannels,
                   WorkerMode worker)
    : world_(world), plugin_(world.findPlugin(uri)), workerMode_(worker) {
    LilvWorld* w = world.get();
    UridMap& urids = world.urids();
    // These URIDs are cached here so that process() never calls map, which takes a lock.
    sequenceUrid_ = urids.map(LV2_ATOM__Sequence);
    chunkUrid_ = urids.map(LV2_ATOM__Chunk);
    // The block sizes live in members because the options array below stores their addresses. They
    // must stay put for as long as the plug-in instance may read them.
    minBlock_ = static_cast<int32_t>(plan.minSize());
    maxBlock_ = static_cast<int32_t>(plan.maxSize());
    // The nominal length is the plan's largest block. It is offered only when the plan is fixed,
    // where every block has that size.
    nominalBlock_ = maxBlock_;
    // param:sampleRate is offered as an atom:Float, so the rate is kept as a float.
    sampleRate_ = static_cast<float>(rate);

    // Ports.
    Node audio(lilv_new_uri(w, LV2_CORE__AudioPort)), control(lilv_new_uri(w, LV2_CORE__ControlPort)),
        cv(lilv_new_uri(w, LV2_CORE__CVPort)), atom(lilv_new_uri(w, LV2_ATOM__AtomPort)),
        input(lilv_new_uri(w, LV2_CORE__InputPort)), sideChain(lilv_new_uri(w, LV2_CORE_PREFIX "isSideChain")),
        optional(lilv_new_uri(w, LV2_CORE__connectionOptional)), minSize(lilv_new_uri(w, LV2_RESIZE_PORT__minimumSize)),
        reportsLatency(lilv_new_uri(w, LV2_CORE__reportsLatency)), latencyDesignation(lilv_new_uri(w, LV2_CORE__latency));
    const uint32_t n = lilv_plugin_get_num_ports(plugin_);
    std::vector<float> lo(n), hi(n), def(n);
    lilv_plugin_get_port_ranges_float(plugin_, lo.data(), hi.data(), def.data());
    // Atom ports use the largest capacity any of them asks for. The buffers are sized after the
    // loop, once every port has been seen.
    size_t atomCapacity = kDefaultAtomCapacity;
    ports_.resize(n);
    for (uint32_t i = 0; i < n; ++i) {
        Port& p = ports_[i];
        p.port = lilv_plugin_get_port_by_index(plugin_, i);
        p.symbol = nodeText(lilv_port_get_symbol(plugin_, p.port));
        p.input = lilv_port_is_a(plugin_, p.port, input);
        p.sideChain = lilv_port_has_property(plugin_, p.port, sideChain);
        p.optional = lilv_port_has_property(plugin_, p.port, optional);
        if (lilv_port_is_a(plugin_, p.port, audio)) {
            p.kind = Port::Audio;
            // A side-chain audio input gets its own silent buffer of maxBlock frames for the whole
            // run. It is never listed among the main inputs, so no file channel ever feeds it.
            if (p.input && p.sideChain) p.samples.assign(static_cast<size_t>(maxBlock_), 0.0f);
            else (p.input ? audioIn_ : audioOut_).push_back(i);
        } else if (lilv_port_is_a(plugin_, p.port, control)) {
            p.kind = Port::Control;
            // The start value is the port's default, else its minimum, else 0. A port with no
            // default and a minimum of -60 starts at -60.
            p.value = std::isnan(def[i]) ? (std::isnan(lo[i]) ? 0.0f : lo[i]) : def[i];
            // An output control with lv2:reportsLatency or the latency property becomes the
            // latency port. If several qualify, the last one wins.
            if (!p.input && (lilv_port_has_property(plugin_, p.port, reportsLatency) ||
                             lilv_port_has_property(plugin_, p.port, latencyDesignation)))
                latencyPort_ = static_cast<int>(i);
        } else if (lilv_port_is_a(plugin_, p.port, cv)) {
            p.kind = Port::CV;
            // CV ports get a silent buffer of maxBlock floats that stays connected for the whole
            // run.
            p.samples.assign(static_cast<size_t>(maxBlock_), 0.0f);
        } else if (lilv_port_is_a(plugin_, p.port, atom)) {
            p.kind = Port::Atom;
            (p.input ? atomIn_ : atomOut_).push_back(i);
            if (LilvNodes* sizes = lilv_port_get_value(plugin_, p.port, minSize)) {
                // A port whose minimumSize is 100000 raises every atom buffer to 100000 bytes.
                // Smaller values leave the 65536 default.
                atomCapacity = std::max<size_t>(atomCapacity, static_cast<size_t>(lilv_node_as_int(lilv_nodes_get_first(sizes))));
                lilv_nodes_free(sizes);
            }
        } else {
            // A port of an unknown type is accepted only if its connection is optional. It is then
            // left unconnected.
            if (!p.optional)
                throw Error("port '" + p.symbol + "' has a type this host does not know; it cannot run the plug-in");
            p.kind = Port::Other;
        }
    }
    // The latency port, if the plug-in designates one in lv2:designation.
    if (latencyPort_ < 0) {
        const LilvPort* lp = lilv_plugin_get_port_by_designation(plugin_, nullptr, latencyDesignation);
        if (lp) latencyPort_ = static_cast<int>(lilv_port_get_index(plugin_, lp));
    }
    // Storage is counted in 8-byte words so that atoms sit on 8-byte boundaries. Dividing by 8 and
    // adding 1 rounds up: 65536 bytes becomes 8193 words, 65544 bytes.
    for (uint32_t i : atomIn_) ports_[i].atomStorage.assign(atomCapacity / 8 + 1, 0);
    for (uint32_t i : atomOut_) ports_[i].atomStorage.assign(atomCapacity / 8 + 1, 0);
    // The sequence size offered to the plug-in equals the buffer capacity. process() uses it to
    // tell output ports how much room they have.
    sequenceSize_ = static_cast<int32_t>(atomCapacity);

    // Which file channel feeds which main input.
    if (inputChannels == 0 && !audioIn_.empty()) throw Error("the plug-in has audio inputs but the material has none");
    // The file must have one channel per main input, or be mono, in which case the one channel
    // feeds every input. A plug-in with no main inputs accepts any file. A stereo file into two
    // inputs maps 0→0 and 1→1, a mono file maps both inputs to 0.
    if (inputChannels != audioIn_.size() && inputChannels != 1 && !audioIn_.empty())
        throw Error("the material has " + std::to_string(inputChannels) + " channels but the plug-in has " +
                    std::to_string(audioIn_.size()) + " main audio inputs");
    for (size_t k = 0; k < audioIn_.size(); ++k) inputChannel_.push_back(inputChannels == 1 ? 0 : static_cast<uint32_t>(k));

    // Features.
    const LV2_URID atomInt = urids.map(LV2_ATOM__Int), atomFloat = urids.map(LV2_ATOM__Float);
    // Every option gives sizeof(int32_t) as its size, which also fits the float rate. Each value
    // points at a member, so a later change to it is seen through the option.
    auto option = [&](const char* key, uint32_t type, const void* value) {
        options_.push_back({LV2_OPTIONS_INSTANCE, 0, urids.map(key), sizeof(int32_t), type, value});
    };
    option(LV2_BUF_SIZE__minBlockLength, atomInt, &minBlock_);
    option(LV2_BUF_SIZE__maxBlockLength, atomInt, &maxBlock_);
    if (plan.fixed()) option(LV2_BUF_SIZE__nominalBlockLength, atomInt, &nominalBlock_);
    option(LV2_BUF_SIZE__sequenceSize, atomInt, &sequenceSize_);
    option(LV2_PARAMETERS__sampleRate, atomFloat, &sampleRate_);
    // An option with key 0 and a null value ends the array.
    options_.push_back({LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr});

    // The log, schedule and queue-draw handles all point at this Instance. Their static callbacks
    // cast the handle back.
    log_.handle = this;
    log_.printf = logPrintf;
    log_.vprintf = logVprintf;
    schedule_.handle = this;
    schedule_.schedule_work = scheduleWork;
    // Counts the plug-in's redraw requests; a real host would draw on its next GUI tick.
    queueDraw_.handle = this;
    // The count is atomic, so requests from any thread add up without a lock.
    queueDraw_.queue_draw = [](void* handle) { static_cast<Instance*>(handle)->drawRequests_.fetch_add(1); };

    // features_ stores pointers into this vector. All push_backs therefore have to come before the
    // pointers are taken below, since a push_back may move the elements.
    featureStorage_ = {
        {LV2_URID__map, urids.mapFeature()},
        {LV2_URID__unmap, urids.unmapFeature()},
        {LV2_OPTIONS__options, options_.data()},
        {LV2_WORKER__schedule, &schedule_},
        {LV2_LOG__log, &log_},
        {LV2_BUF_SIZE__boundedBlockLength, nullptr},
        {kInlineDisplayQueueDraw, &queueDraw_},
    };
    // x & (x - 1) is 0 only for a power of two. 512 passes, while 480 gives 480 & 479 = 448 and
    // fails.
    const bool powerOf2 = plan.fixed() && (plan.maxSize() & (plan.maxSize() - 1)) == 0;
    if (plan.fixed()) featureStorage_.push_back({LV2_BUF_SIZE__fixedBlockLength, nullptr});
    if (powerOf2) featureStorage_.push_back({LV2_BUF_SIZE__powerOf2BlockLength, nullptr});
    for (const LV2_Feature& f : featureStorage_) features_.push_back(&f);
    features_.push_back(nullptr);

    // Refuse clearly rather than let the plug-in fail somewhere inside.
    std::set<std::string> offered;
    for (const LV2_Feature& f : featureStorage_) offered.insert(f.URI);
    offered.insert(LV2_CORE__isLive);  // running offline is still in time order, block by block
    offered.insert(LV2_CORE__inPlaceBroken);  // inputs and outputs never share a buffer here
    offered.insert("http://lv2plug.in/ns/ext/state#threadSafeRestore");
    // Any required feature missing from the set stops the load with a named feature. The list is
    // freed before the throw.
    LilvNodes* required = lilv_plugin_get_required_features(plugin_);
    LILV_FOREACH (nodes, i, required) {
        const std::string f = nodeText(lilv_nodes_get(required, i));
        if (!offered.count(f)) {
            lilv_nodes_free(required);
            throw Error("the plug-in requires the feature " + f + ", which this host does not provide" +
                        (f == LV2_BUF_SIZE__fixedBlockLength || f == LV2_BUF_SIZE__powerOf2BlockLength
                             ? " with these block sizes"
                             : ""));
        }
    }
    lilv_nodes_free(required);

    instance_ = lilv_plugin_instantiate(plugin_, rate, features_.data());
    if (!instance_) throw Error("the plug-in '" + uri + "' failed to instantiate");

    // Control values, CV, atom and side-chain buffers are connected once here. Main audio ports
    // still have no buffer at this point, so the switch skips them.
    for (uint32_t i = 0; i < n; ++i) {
        Port& p = ports_[i];
        void* buffer = nullptr;
        switch (p.kind) {
            case Port::Control: buffer = &p.value; break;
            case Port::CV: buffer = p.samples.data(); break;
            case Port::Atom: buffer = p.atomStorage.data(); break;
            case Port::Audio: buffer = p.samples.empty() ? nullptr : p.samples.data(); break;
            case Port::Other: break;
        }
        if (buffer) lilv_instance_connect_port(instance_, i, buffer);
    }
    // Outputs and main inputs are connected per block; until then every audio port gets a
    // silent buffer, so a plug-in that touches them in activate() finds memory.
    for (Port& p : ports_)
        if (p.kind == Port::Audio && p.samples.empty()) p.samples.assign(static_cast<size_t>(maxBlock_), 0.0f);
    // Every audio port is now connected to a buffer of its own. process() later points the main
    // inputs and outputs at the file and output channels block by block.
    for (uint32_t i = 0; i < n; ++i)
        if (ports_[i].kind == Port::Audio) lilv_instance_connect_port(instance_, i, ports_[i].samples.data());

    // A null interface means the plug-in has no worker. scheduleWork then answers an error and the
    // drains do nothing.
    workerInterface_ =
        static_cast<const LV2_Worker_Interface*>(lilv_instance_get_extension_data(instance_, LV2_WORKER__interface));
    // Queues and scratch only where they can be used: responses come from a worker, requests
    // go through a queue only to a worker thread. Sized so that ordinary messages never make
    // the audio thread allocate.
    if (workerInterface_) {
        // Responses are queued in every mode, since in Sync mode work() runs inside scheduleWork
        // and still answers through respond.
        responses_.reserve(1 << 16);
        responseScratch_.resize(1 << 16);
    }
    // Only the Thread mode starts a thread. The semaphore counts posted requests and the stop
    // signal, so no wake-up is lost.
    if (workerMode_ == WorkerMode::Thread) {
        requests_.reserve(1 << 16);
        workerScratch_.resize(1 << 16);
        sem_init(&workerWake_, 0, 0);
        workerThread_ = std::thread([this] { workerLoop(); });
    }
}

// end() runs first so that pending work is drained and the plug-in deactivated. The worker thread
// is stopped before the instance is freed because work() calls into that instance. The stop flag
// is set before the post, so the woken thread sees it.
Instance::~Instance() {
    if (active_) end();
    if (workerThread_.joinable()) {
        workerStop_ = true;
        sem_post(&workerWake_);
        workerThread_.join();
        sem_destroy(&workerWake_);
    }
    if (instance_) lilv_instance_free(instance_);
}

// A symbol that names a non-control port is an error. An unknown symbol throws with the list of
// control inputs so the user can see the valid names.
Instance::Port& Instance::controlPort(const std::string& symbol) {
    for (Port& p : ports_)
        if (p.symbol == symbol) {
            if (p.kind != Port::Control) throw Error("port '" + symbol + "' is not a control port");
            return p;
        }
    std::string known;
    for (const Port& p : ports_)
        if (p.kind == Port::Control && p.input) known += (known.empty() ? "" : ", ") + p.symbol;
    throw Error("the plug-in has no port '" + symbol + "' (control inputs: " + known + ")");
}

void Instance::setControl(const std::string& symbol, float value) {
    Port& p = controlPort(symbol);
    if (!p.input) throw Error("port '" + symbol + "' is an output and cannot be set");
    p.value = value;
}

// The first scale point whose label matches gives the value. All labels are gathered only so the
// error message can list them.
void Instance::setControlByLabel(const std::string& symbol, const std::string& label) {
    Port& p = controlPort(symbol);
    if (!p.input) throw Error("port '" + symbol + "' is an output and cannot be set");
    LilvScalePoints* points = lilv_port_get_scale_points(plugin_, p.port);
    std::optional<float> value;
    std::string known;
    LILV_FOREACH (scale_points, i, points) {
        const LilvScalePoint* point = lilv_scale_points_get(points, i);
        const std::string text = nodeText(lilv_scale_point_get_label(point));
        known += (known.empty() ? "" : ", ") + text;
        if (text == label && !value) value = lilv_node_as_float(lilv_scale_point_get_value(point));
    }
    lilv_scale_points_free(points);
    if (!value)
        throw Error("'" + label + "' is neither a number nor a scale point of '" + symbol + "'" +
                    (known.empty() ? std::string(" (it has none)") : " (" + known + ")"));
    p.value = *value;
}

float Instance::control(const std::string& symbol) const {
    // The const_cast only reuses the lookup. controlPort changes nothing it finds.
    return const_cast<Instance*>(this)->controlPort(symbol).value;
}

std::vector<std::string> Instance::outputControls() const {
    std::vector<std::string> rows;
    for (const Port& p : ports_)
        if (p.kind == Port::Control && !p.input) {
            char value[32];
            // %.9g prints enough significant digits for the printed text to read back as the same
            // float.
            std::snprintf(value, sizeof value, "%.9g", static_cast<double>(p.value));
            rows.push_back(p.symbol + "=" + value);
        }
    return rows;
}

int Instance::latency() const {
    // -1 means the plug-in reports no latency. Otherwise the port's value from the last run is
    // rounded, so 63.6 becomes 64 frames.
    return latencyPort_ < 0 ? -1 : static_cast<int>(std::lround(ports_[static_cast<size_t>(latencyPort_)].value));
}

// Values of control ports from a preset or a saved state. Presets write numbers as
// floats, doubles, integers or booleans (DPF writes whole numbers as integers); all count.
void Instance::setPortValue(const char* symbol, void* user, const void* value, uint32_t size, uint32_t type) {
    // This callback feeds lilv_state_restore. Each numeric atom type is converted to the port's
    // float; a Long or a large Int may lose precision on the way.
    auto* self = static_cast<Instance*>(user);
    UridMap& u = self->world_.urids();
    float v;
    if (type == u.map(LV2_ATOM__Float) && size == sizeof(float)) v = *static_cast<const float*>(value);
    else if (type == u.map(LV2_ATOM__Double) && size == sizeof(double))
        v = static_cast<float>(*static_cast<const double*>(value));
    else if ((type == u.map(LV2_ATOM__Int) || type == u.map(LV2_ATOM__Bool)) && size == sizeof(int32_t))
        v = static_cast<float>(*static_cast<const int32_t*>(value));
    else if (type == u.map(LV2_ATOM__Long) && size == sizeof(int64_t))
        v = static_cast<float>(*static_cast<const int64_t*>(value));
    else {
        std::fprintf(stderr, "lv2host: value of port '%s' has a type that is not a number; left as it was\n", symbol);
        return;
    }
    // Only control inputs take values. A symbol that matches nothing is reported and skipped, and
    // the rest of the state is still applied.
    for (Port& p : self->ports_)
        if (p.symbol == symbol && p.kind == Port::Control && p.input) {
            p.value = v;
            return;
        }
    std::fprintf(stderr, "lv2host: the plug-in has no control input '%s'; its value is ignored\n", symbol);
}

const void* Instance::getPortValue(const char* symbol, void* user, uint32_t* size, uint32_t* type) {
    // Saving reports each control input as an atom:Float that points at the port's own value. Any
    // other symbol gets size and type 0 and a null pointer.
    auto* self = static_cast<Instance*>(user);
    for (const Port& p : self->ports_)
        if (p.symbol == symbol && p.kind == Port::Control && p.input) {
            *size = sizeof(float);
            *type = self->world_.urids().map(LV2_ATOM__Float);
            return &p.value;
        }
    *size = *type = 0;
    return nullptr;
}

void Instance::restore(LilvState* state, const std::string& what) {
    // A null state means reading failed, and what names the source in the message. The state is
    // freed here after use, so callers pass ownership in.
    if (!state) throw Error("cannot read " + what);
    if (active_) throw Error("cannot restore while processing");
    lilv_state_restore(state, instance_, setPortValue, this, 0, features_.data());
    lilv_state_free(state);
    // A restore may hand work to the worker; let it finish before the next block.
    drainWorker();
}

void Instance::applyPreset(const std::string& uriOrLabel) {
    const std::string uri = world_.resolvePreset(plugin_, uriOrLabel);
    // The preset's resource is loaded into the world first, so that lilv_state_new_from_world
    // finds its port values.
    Node node(lilv_new_uri(world_.get(), uri.c_str()));
    lilv_world_load_resource(world_.get(), node);
    restore(lilv_state_new_from_world(world_.get(), world_.urids().mapFeature(), node), "the preset " + uri);
}

void Instance::restoreState(const std::string& path) {
    std::error_code ec;
    std::string file = path;
    // A directory names the state.ttl inside it. lilv is given the absolute path.
    if (std::filesystem::is_directory(path, ec)) file = (std::filesystem::path(path) / "state.ttl").string();
    if (!std::filesystem::is_regular_file(file, ec)) throw Error("no state file '" + file + "'");
    const std::string absolute = std::filesystem::absolute(file, ec).string();
    restore(lilv_state_new_from_file(world_.get(), world_.urids().mapFeature(), nullptr, absolute.c_str()),
            "the state '" + file + "' (not an LV2 state of this plug-in?)");
}

void Instance::saveState(const std::string& path) {
    if (active_) throw Error("cannot save while processing");
    // Pending worker activity is finished first, so the saved state includes its results.
    drainWorker();
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path target = fs::absolute(path, ec).lexically_normal();
    if (target.filename().empty()) target = target.parent_path();  // "dir/" names dir
    const bool singleFile = target.extension() == ".ttl";
    // Written under a temporary name beside the target and renamed into place, so an
    // existing state is replaced only by a complete one.
    std::string temp = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    if (!mkdtemp(temp.data())) throw Error("cannot write in '" + target.parent_path().string() + "': " + std::strerror(errno));
    const std::string saveDir = temp + "/";
    // The state is built inside the temporary directory. Its flags ask the plug-in for plain,
    // portable data.
    LilvState* state = lilv_state_new_from_instance(plugin_, instance_, world_.urids().mapFeature(), nullptr, nullptr,
                                                    nullptr, saveDir.c_str(), getPortValue, this,
                                                    LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features_.data());
    bool failed = state == nullptr;
    if (state && singleFile) {
        // One self-contained Turtle file whose subject is the file itself, which is what
        // lilv_state_new_from_file looks for when reading it back.
        LilvNode* fileUri = lilv_new_file_uri(world_.get(), nullptr, target.c_str());
        LilvNode* baseUri = lilv_new_file_uri(world_.get(), nullptr, (target.parent_path().string() + "/").c_str());
        char* text = lilv_state_to_string(world_.get(), world_.urids().mapFeature(), world_.urids().unmapFeature(),
                                          state, lilv_node_as_uri(fileUri), lilv_node_as_uri(baseUri));
        lilv_node_free(fileUri);
        lilv_node_free(baseUri);
        // lilv 0.24 leaves the prefixes out of this text; the ones it uses come first.
        static const char* const kPrefixes =
            "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
            "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
            "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
            "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
            "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
            "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
            "@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .\n\n";
        FILE* f = text ? std::fopen((saveDir + "state.ttl").c_str(), "w") : nullptr;
        // fputs answers a negative value on error. A failed open, either write or the close all
        // mark the save as failed.
        failed = !f || std::fputs(kPrefixes, f) < 0 || std::fputs(text, f) < 0;
        if (f && std::fclose(f) != 0) failed = true;
        lilv_free(text);
    } else if (state) {
        failed = lilv_state_save(world_.get(), world_.urids().mapFeature(), world_.urids().unmapFeature(), state,
                                 nullptr, saveDir.c_str(), "state.ttl") != 0;
    }
    if (state) lilv_state_free(state);
    if (failed) {
        fs::remove_all(temp, ec);
        throw Error("the plug-in's state could not be saved to '" + path + "'");
    }
    // For a single file, state.ttl is moved onto the target and the temporary directory is removed
    // either way. The rename's error is kept apart because remove_all overwrites ec.
    if (singleFile) {
        fs::rename(saveDir + "state.ttl", target, ec);
        const std::error_code renamed = ec;
        fs::remove_all(temp, ec);
        if (renamed) throw Error("cannot write '" + target.string() + "': " + renamed.message());
        return;
    }
    // lilv writes the files' URIs relative to the folder, so it may move.
    const fs::path old = target.string() + ".old-lv2host";
    const bool replacing = fs::exists(target, ec);
    if (replacing) fs::rename(target, old, ec);
    if (ec || (fs::rename(temp, target, ec), ec)) {
        const std::string why = ec.message();
        if (replacing) fs::rename(old, target, ec);
        fs::remove_all(temp, ec);
        throw Error("cannot put the state into '" + target.string() + "': " + why);
    }
    if (replacing) fs::remove_all(old, ec);
}

void Instance::begin() {
    // Repeated begin calls activate only once, since active_ guards the call.
    if (!active_) lilv_instance_activate(instance_);
    active_ = true;
}

void Instance::end() {
    // The drain comes before deactivation, so responses reach the plug-in while it is still
    // active.
    drainWorker();
    if (active_) lilv_instance_deactivate(instance_);
    active_ = false;
}

void Instance::process(const float* const* in, float* const* out, uint32_t frames) {
    // Main ports are reconnected every block because the loop hands in pointers already moved to
    // the block's first frame. With a mono file, every main input reads channel 0.
    for (size_t k = 0; k < audioIn_.size(); ++k)
        lilv_instance_connect_port(instance_, audioIn_[k], const_cast<float*>(in[inputChannel_[k]]));
    for (size_t k = 0; k < audioOut_.size(); ++k) lilv_instance_connect_port(instance_, audioOut_[k], out[k]);
    const LV2_URID sequence = sequenceUrid_, chunk = chunkUrid_;
    for (uint32_t i : atomIn_) {
        auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(ports_[i].atomStorage.data());
        // An empty sequence holds only its body header, so the plug-in sees no events.
        seq->atom.size = sizeof(LV2_Atom_Sequence_Body);
        seq->atom.type = sequence;
        seq->body.unit = 0;
        seq->body.pad = 0;
    }
    for (uint32_t i : atomOut_) {
        auto* a = reinterpret_cast<LV2_Atom*>(ports_[i].atomStorage.data());
        // An output port is told its full room minus the atom header: with 65536 bytes, that
        // leaves 65528 for the plug-in to write.
        a->size = static_cast<uint32_t>(sequenceSize_) - static_cast<uint32_t>(sizeof(LV2_Atom));
        a->type = chunk;
    }
    lilv_instance_run(instance_, frames);
    // Worker responses are handed over after each run, on this same thread, followed by end_run.
    deliverResponses();
}

size_t Instance::hostBufferBytes() const {
    // Only buffers this host reserves are counted here, not memory lilv or the plug-in allocate
    // themselves.
    size_t bytes = requests_.capacity() + responses_.capacity() + workerScratch_.capacity() + responseScratch_.capacity();
    for (const Port& p : ports_) bytes += p.samples.capacity() * sizeof(float) + p.atomStorage.capacity() * sizeof(uint64_t);
    return bytes;
}

bool Instance::hasInlineDisplay() const {
    return lilv_instance_get_extension_data(instance_, kInlineDisplayInterface) != nullptr;
}

std::optional<InlineImage> Instance::renderInlineDisplay(uint32_t width, uint32_t maxHeight) {
    const auto* display =
        static_cast<const InlineDisplayInterface*>(lilv_instance_get_extension_data(instance_, kInlineDisplayInterface));
    if (!display || !display->render) throw Error("the plug-in has no inline display");
    const InlineSurface* surface = display->render(lilv_instance_get_handle(instance_), width, maxHeight);
    // A null surface answers nullopt, meaning nothing to show. A surface of the wrong width, with
    // a height outside 1..maxHeight or a stride too small is rejected with its actual sizes.
    if (!surface || !surface->data) return std::nullopt;
    if (surface->width != static_cast<int>(width) || surface->height < 1 || surface->height > static_cast<int>(maxHeight) ||
        surface->stride < surface->width * 4)
        throw Error("the plug-in's inline display is " + std::to_string(surface->width) + "x" +
                    std::to_string(surface->height) + " (stride " + std::to_string(surface->stride) + ") for a " +
                    std::to_string(width) + "x" + std::to_string(maxHeight) + " request");
    InlineImage image;
    image.width = surface->width;
    image.height = surface->height;
    image.stride = surface->stride;
    // Exactly stride * height bytes are copied, padding included, which is what InlineImage::at's
    // offsets expect.
    image.pixels.assign(surface->data, surface->data + static_cast<size_t>(surface->stride) * static_cast<size_t>(surface->height));
    return image;
}

// --- worker ----------------------------------------------------------------------------

LV2_Worker_Status Instance::scheduleWork(LV2_Worker_Schedule_Handle handle, uint32_t size, const void* data) {
    auto* self = static_cast<Instance*>(handle);
    // Without a worker interface the request is refused. In Sync mode work() runs at once on the
    // calling thread, and its responses wait in responses_ until the end of the block.
    if (!self->workerInterface_) return LV2_WORKER_ERR_UNKNOWN;
    if (self->workerMode_ == WorkerMode::Sync)
        return self->workerInterface_->work(lilv_instance_get_handle(self->instance_), respond, self, size, data);
    // The busy count rises before the push, so drainWorker never sees 0 while a request is queued.
    // It is lowered again if the queue is full.
    self->workerBusy_.fetch_add(1);
    if (!self->requests_.push(size, data)) {
        self->workerBusy_.fetch_sub(1);
        return LV2_WORKER_ERR_NO_SPACE;
    }
    sem_post(&self->workerWake_);
    return LV2_WORKER_SUCCESS;
}

LV2_Worker_Status Instance::respond(LV2_Worker_Respond_Handle handle, uint32_t size, const void* data) {
    auto* self = static_cast<Instance*>(handle);
    // A full response queue answers NO_SPACE to the plug-in's work() instead of blocking.
    return self->responses_.push(size, data) ? LV2_WORKER_SUCCESS : LV2_WORKER_ERR_NO_SPACE;
}

void Instance::workerLoop() {
    while (true) {
        // sem_wait is retried when a signal interrupts it. Any other return falls through to the
        // stop check.
        while (sem_wait(&workerWake_) != 0 && errno == EINTR) {
        }
        if (workerStop_) return;
        uint32_t size = 0;
        // One wake-up drains every queued request. The busy count drops only after work() returns,
        // so responses it queued are in place before a drain can see 0.
        while (requests_.pop(workerScratch_, size)) {
            workerInterface_->work(lilv_instance_get_handle(instance_), respond, this, size, workerScratch_.data());
            workerBusy_.fetch_sub(1);
        }
    }
}

void Instance::deliverResponses() {
    // end_run is called after every run, even when no response arrived.
    if (!workerInterface_) return;
    uint32_t size = 0;
    while (responses_.pop(responseScratch_, size))
        if (workerInterface_->work_response)
            workerInterface_->work_response(lilv_instance_get_handle(instance_), size, responseScratch_.data());
    if (workerInterface_->end_run) workerInterface_->end_run(lilv_instance_get_handle(instance_));
}

void Instance::drainWorker() {
    if (!workerInterface_) return;
    while (workerBusy_.load() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    uint32_t size = 0;
    while (responses_.pop(responseScratch_, size))
        if (workerInterface_->work_response)
            workerInterface_->work_response(lilv_instance_get_handle(instance_), size, responseScratch_.data());
}

}  // namespace lv2host
