// The host side of a minimal VST3 host of our own, over DPF's VST3 headers (travesty):
// the host application, which makes the messages a plug-in's controller and editor
// exchange and keeps them for the test to read, and a memory stream for states. Shared by
// the plug-in tests that load the VST3 module; each test builds its instance on these.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "travesty/base.h"
#include "travesty/bstream.h"
#include "travesty/host.h"
#include "travesty/message.h"

namespace vst3_test_host {

// A message between the plug-in's controller and its editor, made by the host application
// as VST3 asks; the host keeps each one, so a test reads what was sent to the editor.
struct AttributesVtable {
    v3_funknown unknown;
    v3_attribute_list list;
};
struct Attributes {
    const AttributesVtable* vtable = nullptr;
    std::map<std::string, int64_t> ints;
    std::map<std::string, double> floats;
    std::map<std::string, std::vector<int16_t>> strings;
    std::map<std::string, std::string> binaries;

    static Attributes* self(void* p) { return static_cast<Attributes*>(p); }
    static v3_result V3_API query(void*, const v3_tuid, void** out) { return *out = nullptr, V3_NO_INTERFACE; }
    static uint32_t V3_API ref(void*) { return 1; }
    static v3_result V3_API setInt(void* p, const char* id, int64_t v) { return self(p)->ints[id] = v, V3_OK; }
    static v3_result V3_API getInt(void* p, const char* id, int64_t* v) {
        const auto it = self(p)->ints.find(id);
        return it == self(p)->ints.end() ? V3_INVALID_ARG : (*v = it->second, V3_OK);
    }
    static v3_result V3_API setFloat(void* p, const char* id, double v) { return self(p)->floats[id] = v, V3_OK; }
    static v3_result V3_API getFloat(void* p, const char* id, double* v) {
        const auto it = self(p)->floats.find(id);
        return it == self(p)->floats.end() ? V3_INVALID_ARG : (*v = it->second, V3_OK);
    }
    static v3_result V3_API setString(void* p, const char* id, const int16_t* text) {
        std::vector<int16_t>& out = self(p)->strings[id];
        out.clear();
        for (; text && *text; ++text) out.push_back(*text);
        return V3_OK;
    }
    // `bytes`: the room at `out` in bytes, the terminating zero included.
    static v3_result V3_API getString(void* p, const char* id, int16_t* out, uint32_t bytes) {
        const auto it = self(p)->strings.find(id);
        if (it == self(p)->strings.end() || bytes < sizeof(int16_t)) return V3_INVALID_ARG;
        const size_t n = std::min(it->second.size(), bytes / sizeof(int16_t) - 1);
        std::memcpy(out, it->second.data(), n * sizeof(int16_t));
        out[n] = 0;
        return V3_OK;
    }
    static v3_result V3_API setBinary(void* p, const char* id, const void* data, uint32_t size) {
        self(p)->binaries[id].assign(static_cast<const char*>(data), size);
        return V3_OK;
    }
    static v3_result V3_API getBinary(void* p, const char* id, const void** data, uint32_t* size) {
        const auto it = self(p)->binaries.find(id);
        if (it == self(p)->binaries.end()) return V3_INVALID_ARG;
        *data = it->second.data();
        *size = static_cast<uint32_t>(it->second.size());
        return V3_OK;
    }
};
inline const AttributesVtable kAttributesVtable = {
    {&Attributes::query, &Attributes::ref, &Attributes::ref},
    {&Attributes::setInt, &Attributes::getInt, &Attributes::setFloat, &Attributes::getFloat, &Attributes::setString,
     &Attributes::getString, &Attributes::setBinary, &Attributes::getBinary}};

struct MessageVtable {
    v3_funknown unknown;
    v3_message message;
};
struct Message {
    const MessageVtable* vtable = nullptr;
    std::string id;
    Attributes attributes;

    static Message* self(void* p) { return static_cast<Message*>(p); }
    static v3_result V3_API query(void*, const v3_tuid, void** out) { return *out = nullptr, V3_NO_INTERFACE; }
    static uint32_t V3_API ref(void*) { return 1; }
    static const char* V3_API getId(void* p) { return self(p)->id.c_str(); }
    static void V3_API setId(void* p, const char* id) { self(p)->id = id ? id : ""; }
    static v3_attribute_list** V3_API attributesOf(void* p) {
        return reinterpret_cast<v3_attribute_list**>(&self(p)->attributes);
    }
};
inline const MessageVtable kMessageVtable = {{&Message::query, &Message::ref, &Message::ref},
                                      {&Message::getId, &Message::setId, &Message::attributesOf}};

// The host application object every VST3 host hands to initialize(); it makes the
// messages the controller and its editor exchange.
struct HostVtable {
    v3_funknown unknown;
    v3_host_application app;
};
struct HostApp {
    const HostVtable* vtable = nullptr;
    std::vector<std::unique_ptr<Message>> messages;

    // Values the controller sent to the editor from message `from` on, by parameter id.
    std::map<int64_t, double> sentToEditor(size_t from) const {
        std::map<int64_t, double> sent;
        for (size_t i = from; i < messages.size(); ++i) {
            const Message& m = *messages[i];
            const auto target = m.attributes.ints.find("__dpf_msg_target__");
            const auto rindex = m.attributes.ints.find("rindex");
            const auto value = m.attributes.floats.find("value");
            if (m.id == "parameter-set" && target != m.attributes.ints.end() && target->second == 2 &&
                rindex != m.attributes.ints.end() && value != m.attributes.floats.end())
                sent[rindex->second] = value->second;
        }
        return sent;
    }
    static v3_result V3_API query(void* p, const v3_tuid iid, void** out) {
        if (std::memcmp(iid, v3_host_application_iid, sizeof(v3_tuid)) == 0 ||
            std::memcmp(iid, v3_funknown_iid, sizeof(v3_tuid)) == 0) {
            *out = p;
            return V3_OK;
        }
        *out = nullptr;
        return V3_NO_INTERFACE;
    }
    static uint32_t V3_API ref(void*) { return 1; }
    static v3_result V3_API name(void*, v3_str_128 out) {
        const char* n = "qrt-test";
        for (int i = 0; i < 9; ++i) out[i] = static_cast<int16_t>(n[i]);
        return V3_OK;
    }
    static v3_result V3_API create(void* p, v3_tuid cls, v3_tuid, void** obj) {
        *obj = nullptr;
        if (std::memcmp(cls, v3_message_iid, sizeof(v3_tuid)) != 0) return V3_NO_INTERFACE;
        auto message = std::make_unique<Message>();
        message->vtable = &kMessageVtable;
        message->attributes.vtable = &kAttributesVtable;
        *obj = message.get();
        static_cast<HostApp*>(p)->messages.push_back(std::move(message));
        return V3_OK;
    }
};
inline const HostVtable kHostVtable = {{&HostApp::query, &HostApp::ref, &HostApp::ref}, {&HostApp::name, &HostApp::create}};

// A memory stream for the component's state.
struct StreamVtable {
    v3_funknown unknown;
    v3_bstream stream;
};
struct Stream {
    const StreamVtable* vtable = nullptr;
    std::string data;
    size_t pos = 0;

    static Stream* self(void* p) { return static_cast<Stream*>(p); }
    static v3_result V3_API query(void*, const v3_tuid, void** out) { return *out = nullptr, V3_NO_INTERFACE; }
    static uint32_t V3_API ref(void*) { return 1; }
    static v3_result V3_API read(void* p, void* buffer, int32_t size, int32_t* done) {
        Stream& s = *self(p);
        const size_t n = std::min(static_cast<size_t>(size), s.data.size() - s.pos);
        std::memcpy(buffer, s.data.data() + s.pos, n);
        s.pos += n;
        if (done) *done = static_cast<int32_t>(n);
        return V3_OK;
    }
    static v3_result V3_API write(void* p, void* buffer, int32_t size, int32_t* done) {
        self(p)->data.append(static_cast<const char*>(buffer), static_cast<size_t>(size));
        if (done) *done = size;
        return V3_OK;
    }
    // `mode`: 0 from the start, 1 from the current place, 2 from the end.
    static v3_result V3_API seek(void* p, int64_t pos, int32_t mode, int64_t* result) {
        Stream& s = *self(p);
        const int64_t base = mode == 0 ? 0 : mode == 1 ? static_cast<int64_t>(s.pos) : static_cast<int64_t>(s.data.size());
        s.pos = static_cast<size_t>(std::clamp<int64_t>(base + pos, 0, static_cast<int64_t>(s.data.size())));
        if (result) *result = static_cast<int64_t>(s.pos);
        return V3_OK;
    }
    static v3_result V3_API tell(void* p, int64_t* pos) { return *pos = static_cast<int64_t>(self(p)->pos), V3_OK; }
};
inline const StreamVtable kStreamVtable = {{&Stream::query, &Stream::ref, &Stream::ref},
                                    {&Stream::read, &Stream::write, &Stream::seek, &Stream::tell}};

// A VST3 text (UTF-16, at most 128 units) as the ASCII the tests compare.
inline std::string title(const v3_str_128 s) {
    std::string out;
    for (int i = 0; i < 128 && s[i]; ++i) out += static_cast<char>(s[i]);
    return out;
}

}  // namespace vst3_test_host
