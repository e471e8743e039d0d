/* A tiny LV2 plug-in that checks the host running it, for the lv2host tests.
 *
 * It asks for what DPF-built plug-ins ask for (the options feature with maxBlockLength,
 * URID map, a worker) and has every kind of port: main and side-chain audio inputs, a CV
 * input, atom input and output, control inputs and a latency output. Its output is
 *     y = 0.5 * y + gain * in      (per channel, carried across blocks)
 *     out = y + bias + sc + cv
 * and turns to NaN for the rest of the run once the host breaks a promise (a block longer
 * than maxBlockLength, a missing buffer, an atom input that is no sequence). `bias` lives
 * in the plug-in's state only: a change of the "memo" control asks the worker for
 * bias = memo / 4, applied when the response comes back; state save and restore carry it.
 */
#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#define PROBE_URI "urn:qrt:lv2host-probe"
#define PROBE_FIXED_URI "urn:qrt:lv2host-probe-fixed"

enum { IN_L, IN_R, SC, OUT_L, OUT_R, GAIN, MEMO, CV, EVENTS, NOTIFY, LATENCY, PORT_COUNT };

typedef struct {
    void* ports[PORT_COUNT];
    LV2_URID_Map* map;
    LV2_Worker_Schedule* schedule;
    LV2_URID atomFloat, atomInt, atomSequence, biasKey;
    int32_t maxBlock;
    float y[2];
    float bias;
    float lastMemo;
    int fault;
} Probe;

static LV2_Handle instantiate(const LV2_Descriptor* d, double rate, const char* bundle,
                              const LV2_Feature* const* features) {
    (void)d;
    (void)rate;
    (void)bundle;
    const LV2_Options_Option* options = NULL;
    Probe* p = (Probe*)calloc(1, sizeof(Probe));
    if (!p) return NULL;
    for (int i = 0; features[i]; ++i) {
        if (!strcmp(features[i]->URI, LV2_URID__map)) p->map = (LV2_URID_Map*)features[i]->data;
        else if (!strcmp(features[i]->URI, LV2_WORKER__schedule)) p->schedule = (LV2_Worker_Schedule*)features[i]->data;
        else if (!strcmp(features[i]->URI, LV2_OPTIONS__options)) options = (const LV2_Options_Option*)features[i]->data;
    }
    if (!p->map || !p->schedule || !options) {
        free(p);
        return NULL;
    }
    p->atomFloat = p->map->map(p->map->handle, LV2_ATOM__Float);
    p->atomInt = p->map->map(p->map->handle, LV2_ATOM__Int);
    p->atomSequence = p->map->map(p->map->handle, LV2_ATOM__Sequence);
    p->biasKey = p->map->map(p->map->handle, PROBE_URI "#bias");
    const LV2_URID maxKey = p->map->map(p->map->handle, LV2_BUF_SIZE__maxBlockLength);
    for (int i = 0; options[i].key; ++i)
        if (options[i].key == maxKey && options[i].type == p->atomInt) p->maxBlock = *(const int32_t*)options[i].value;
    if (p->maxBlock <= 0) {
        free(p);
        return NULL;
    }
    p->lastMemo = NAN;  /* the first block always asks the worker */
    return p;
}

static void connect_port(LV2_Handle h, uint32_t port, void* data) {
    if (port < PORT_COUNT) ((Probe*)h)->ports[port] = data;
}

static void activate(LV2_Handle h) {
    Probe* p = (Probe*)h;
    p->y[0] = p->y[1] = 0.0f;
    p->fault = 0;
}

static void run(LV2_Handle h, uint32_t n) {
    Probe* p = (Probe*)h;
    for (int i = 0; i < PORT_COUNT; ++i)
        if (!p->ports[i]) p->fault = 1;
    if ((int32_t)n > p->maxBlock) p->fault = 1;
    if (p->fault && (!p->ports[OUT_L] || !p->ports[OUT_R])) return;
    if (!p->fault) {
        const LV2_Atom_Sequence* events = (const LV2_Atom_Sequence*)p->ports[EVENTS];
        if (events->atom.type != p->atomSequence || events->atom.size < sizeof(LV2_Atom_Sequence_Body)) p->fault = 1;
        LV2_Atom_Sequence* notify = (LV2_Atom_Sequence*)p->ports[NOTIFY];
        if (notify->atom.size < sizeof(LV2_Atom_Sequence_Body)) p->fault = 1;
        else lv2_atom_sequence_clear(notify), notify->atom.type = p->atomSequence;
        *(float*)p->ports[LATENCY] = 3.0f;
        const float memo = *(const float*)p->ports[MEMO];
        if (memo != p->lastMemo) {
            p->lastMemo = memo;
            p->schedule->schedule_work(p->schedule->handle, sizeof memo, &memo);
        }
    }
    const float gain = p->fault ? 0.0f : *(const float*)p->ports[GAIN];
    for (int c = 0; c < 2; ++c) {
        float* out = (float*)p->ports[OUT_L + c];
        for (uint32_t i = 0; i < n; ++i) {
            if (p->fault) {
                out[i] = NAN;
                continue;
            }
            const float* in = (const float*)p->ports[IN_L + c];
            p->y[c] = 0.5f * p->y[c] + gain * in[i];
            out[i] = p->y[c] + p->bias + ((const float*)p->ports[SC])[i] + ((const float*)p->ports[CV])[i];
        }
    }
}

static void cleanup(LV2_Handle h) { free(h); }

static LV2_Worker_Status work(LV2_Handle h, LV2_Worker_Respond_Function respond, LV2_Worker_Respond_Handle rh,
                              uint32_t size, const void* data) {
    (void)h;
    if (size != sizeof(float)) return LV2_WORKER_ERR_UNKNOWN;
    const float bias = *(const float*)data / 4.0f;
    return respond(rh, sizeof bias, &bias);
}

static LV2_Worker_Status work_response(LV2_Handle h, uint32_t size, const void* data) {
    if (size == sizeof(float)) ((Probe*)h)->bias = *(const float*)data;
    return LV2_WORKER_SUCCESS;
}

static LV2_State_Status save(LV2_Handle h, LV2_State_Store_Function store, LV2_State_Handle sh, uint32_t flags,
                             const LV2_Feature* const* features) {
    (void)flags;
    (void)features;
    Probe* p = (Probe*)h;
    return store(sh, p->biasKey, &p->bias, sizeof p->bias, p->atomFloat, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

static LV2_State_Status restore(LV2_Handle h, LV2_State_Retrieve_Function retrieve, LV2_State_Handle sh,
                                uint32_t flags, const LV2_Feature* const* features) {
    (void)flags;
    (void)features;
    Probe* p = (Probe*)h;
    size_t size = 0;
    uint32_t type = 0, vflags = 0;
    const void* value = retrieve(sh, p->biasKey, &size, &type, &vflags);
    if (!value || size != sizeof(float) || type != p->atomFloat) return LV2_STATE_ERR_NO_PROPERTY;
    p->bias = *(const float*)value;
    return LV2_STATE_SUCCESS;
}

static const void* extension_data(const char* uri) {
    static const LV2_Worker_Interface worker = {work, work_response, NULL};
    static const LV2_State_Interface state = {save, restore};
    if (!strcmp(uri, LV2_WORKER__interface)) return &worker;
    if (!strcmp(uri, LV2_STATE__interface)) return &state;
    return NULL;
}

static const LV2_Descriptor descriptors[] = {
    {PROBE_URI, instantiate, connect_port, activate, run, NULL, cleanup, extension_data},
    {PROBE_FIXED_URI, instantiate, connect_port, activate, run, NULL, cleanup, extension_data},
};

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
    return index < 2 ? &descriptors[index] : NULL;
}
