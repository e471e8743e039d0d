/*
 * Holds one packet per registered parameter, each pairing a data-in port with a handler that is a
 * member function of the owning effect-parameters object. Initialize must set the owner and
 * controller before Dispatch runs. RegisterPacket starts each packet dirty, and SetDirty flags
 * every entry whose ID matches. Dispatch walks the entries in registration order, building and
 * posting only the dirty ones.
 */
#include "AAX_CPacketDispatcher.h"

#include "AAX_CEffectParameters.h"

void AAX_CPacketDispatcher::Initialize(AAX_IController* controller, AAX_CEffectParameters* owner) {
    controller_ = controller;
    owner_ = owner;
}

AAX_Result AAX_CPacketDispatcher::RegisterPacket(const char* parameterID, AAX_CFieldIndex port, Handler handler) {
    if (!parameterID || !handler) return AAX_ERROR_NULL_OBJECT;
    Entry e;
    e.packet.parameterID = parameterID;
    e.packet.port = port;
    e.packet.dirty = true;  // the first dispatch posts every initial value
    e.handler = handler;
    entries_.push_back(std::move(e));
    return AAX_SUCCESS;
}

AAX_Result AAX_CPacketDispatcher::SetDirty(const char* parameterID, bool dirty) {
    if (!parameterID) return AAX_SUCCESS;
    for (auto& e : entries_)
        if (e.packet.parameterID == parameterID) e.packet.dirty = dirty;
    return AAX_SUCCESS;
}

AAX_Result AAX_CPacketDispatcher::Dispatch() {
    AAX_Result first = AAX_SUCCESS;
    for (auto& e : entries_) {
        if (!e.packet.dirty) continue;
        // The flag is cleared before the handler runs, so a packet whose build or post fails stays
        // clean and is not retried until SetDirty marks it again.
        e.packet.dirty = false;
        // The handler is called as a member of the owner to build the payload. Only a successful
        // build is posted, and a null controller skips posting without counting as an error.
        AAX_Result r = owner_ ? (owner_->*e.handler)(e.packet) : AAX_ERROR_NULL_OBJECT;
        if (r == AAX_SUCCESS && controller_) r = controller_->PostPacket(e.packet.port, e.packet.data, e.packet.size);
        if (r != AAX_SUCCESS && first == AAX_SUCCESS) first = r;
    }
    return first;
}
