/*
 * Connects one instance's host parameters to the product through controller_, which is created
 * with the object and destroyed with it. EffectInit registers the master bypass and seven float
 * controls, and maps the bypass and the twelve port ids onto render-context fields 0 and 1..12 as
 * single-value packets. Host edits flow through UpdateParameterNormalizedValue into the
 * controller, while automationWrite sends product edits back to the host. ResetFieldData and
 * ReleaseFieldData build and tear down the render context's private fields in pairs, and the
 * full-state chunk is the product's state followed by an eight-byte trailer.
 */
#include "QRT_QVLM_2200_AAX_Parameters_Wrapper.h"

#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "AAX_CCollection.h"
#include "QRTBaseParametersController.h"
#include "QRTPresetManager.h"
#include "QRT_AAX_Render.h"
#include "VelmoraEffect.h"
#include "VelmoraFactoryBank.h"
#include "VelmoraParameters.h"

namespace {

// A field is accepted only when it is non-null, exactly the expected size and aligned to
// AAX_kPrivateDataAlignment; anything else is refused rather than partly initialised.
bool fieldFits(const void* data, uint32_t size, size_t wanted) {
    return data && size == wanted && reinterpret_cast<uintptr_t>(data) % AAX_kPrivateDataAlignment == 0;
}

// memcpy can write the word at any byte offset, which GetChunk needs because the trailer follows a
// state of arbitrary length.
void putU32(unsigned char* p, uint32_t v) { std::memcpy(p, &v, 4); }  // little-endian machine

}  // namespace

QRT_QVLM_2200_AAX_Parameters_Wrapper::QRT_QVLM_2200_AAX_Parameters_Wrapper() { controller_.create(this); }

QRT_QVLM_2200_AAX_Parameters_Wrapper::~QRT_QVLM_2200_AAX_Parameters_Wrapper() { controller_.destroy(); }

AAX_IEffectParameters* QRT_QVLM_2200_AAX_Parameters_Wrapper::Create() {
    return new QRT_QVLM_2200_AAX_Parameters_Wrapper();
}

AAX_Result QRT_QVLM_2200_AAX_Parameters_Wrapper::EffectInit() {
    auto bypass = std::make_unique<AAX_CParameter<bool>>(AAX_kMasterBypassID, "Master Bypass", false,
                                                          AAX_CBinaryTaperDelegate<bool>(),
                                                          AAX_CBinaryDisplayDelegate<bool>("bypass", "on"));
    bypass->SetNumberOfSteps(2);
    bypass->SetType(AAX_eParameterType_Discrete);
    mParameterManager.AddParameter(std::move(bypass));

    double factory[QRT_AAX::kPortCount] = {};
    // Factory preset 0 supplies each control's default normalised value; the array covers the
    // twelve port ids, and the highest index read here is 7.
    Velmora::getFactoryPreset(0, factory, nullptr, nullptr);
    for (int32_t i = 0; i < QRT_AAX::kIdentifierCount; ++i) {
        // Keeps indices 0 and 2 through 7, which are the seven host controls; index 1 and 8..28
        // get no host parameter.
        if (i != 0 && (i < 2 || i > 7)) continue;
        const int32_t fine = Velmora::getParameterFineSteps(static_cast<uint32_t>(i));
        const int32_t coarse = Velmora::getParameterSteps(static_cast<uint32_t>(i));
        const char* id = QRT_AAX::identifier(i);
        auto p = std::make_unique<AAX_CParameter<float>>(id, id, static_cast<float>(factory[i]),
                                                         AAX_CLinearTaperDelegate<float>(0.0f, 1.0f),
                                                         AAX_CNumberDisplayDelegate<float>());
        // Equal, nonzero fine and coarse counts make a stepped control: 4 steps give 5 positions
        // (0, 0.25, 0.5, 0.75, 1). Otherwise the control is continuous, with the fine count as its
        // step count.
        if (fine == coarse && fine != 0) {
            p->SetType(AAX_eParameterType_Discrete);
            p->SetNumberOfSteps(fine + 1);
        } else {
            p->SetType(AAX_eParameterType_Continuous);
            p->SetNumberOfSteps(fine);
        }
        mParameterManager.AddParameter(std::move(p));
    }

    const auto builder = &AAX_CEffectParameters::GenerateSingleValuePacket;
    mPacketDispatcher.RegisterPacket(AAX_kMasterBypassID, QRT_AAX::kFieldBypass, builder);
    // Port id i lands in field 1 + i, so id 11 fills field 12, just below kFieldAudioIn (13).
    for (int32_t id = 0; id < QRT_AAX::kPortCount; ++id)
        mPacketDispatcher.RegisterPacket(QRT_AAX::identifier(id), QRT_AAX::kFieldFirstPort + static_cast<uint32_t>(id),
                                         builder);
    return AAX_SUCCESS;
}

AAX_Result QRT_QVLM_2200_AAX_Parameters_Wrapper::GetParameterStringFromValue(const char* id, double value,
                                                                             std::string* text,
                                                                             int32_t maxLength) const {
    const int32_t index = QRT_AAX::findIdentifier(id);
    if (index < 0) return AAX_ERROR_INVALID_PARAMETER_ID;
    char display[Velmora::kParameterTextSize] = {};
    Velmora::getParameterDisplay(static_cast<uint32_t>(index), value, display);
    std::string s(display);
    // Only the gain-reduction text gets a unit suffix; truncation to maxLength comes afterwards,
    // so a tight limit can cut into the suffix.
    if (index == Velmora::GainReduction) s += " dB ";
    if (maxLength >= 0 && static_cast<size_t>(maxLength) < s.size()) s.resize(static_cast<size_t>(maxLength));
    if (text) *text = s;
    return AAX_SUCCESS;
}

AAX_Result QRT_QVLM_2200_AAX_Parameters_Wrapper::UpdateParameterNormalizedValue(const char* id, double value,
                                                                                AAX_EUpdateSource source) {
    AAX_Result result = AAX_ERROR_INVALID_PARAMETER_ID;
    if (AAX_IParameter* p = mParameterManager.GetParameterByID(id)) {
        const double old = p->GetNormalizedValue();
        p->UpdateNormalizedValue(value);
        result = mPacketDispatcher.SetDirty(id);
        // The change counter advances when the stored value really moved, or when the input is
        // NaN, which never compares equal; setting the same value twice counts once.
        if (old != p->GetNormalizedValue() || std::isnan(value)) ++mNumPlugInChanges;
    }
    if (!id) return result;
    const int32_t index = QRT_AAX::findIdentifier(id);
    // Unknown identifiers and indices 12..28 stop here, so only the twelve port ids can reach the
    // product.
    if (index < 0 || index >= QRT_AAX::kPortCount) return result;
    // Only the host's own edits reach the product, and only while the host holds the
    // parameter touched; echoes, chunk restores and deferred updates do not.
    if (source != AAX_eUpdateSource_Unspecified) return result;
    AAX_IAutomationDelegate* automation = AutomationDelegate();
    bool touched = false;
    // A missing automation delegate or a failed touch query counts as untouched, and the edit is
    // not forwarded.
    if (!automation || automation->GetTouchState(id, &touched) != AAX_SUCCESS || !touched) return result;
    controller_.setParameter(index, value);
    return result;
}

void QRT_QVLM_2200_AAX_Parameters_Wrapper::automationWrite(const char* id, double value) {
    // The clamp is built from comparisons that are false for NaN: -0.3 gives 0, 1.7 gives 1, and
    // NaN gives 0.
    const double v = value >= 0.0 ? (value <= 1.0 ? value : 1.0) : 0.0;
    TouchParameter(id);
    SetParameterNormalizedValue(id, v);
    ReleaseParameter(id);
}

AAX_Result QRT_QVLM_2200_AAX_Parameters_Wrapper::ResetFieldData(AAX_CFieldIndex field, void* data,
                                                                uint32_t size) const {
    switch (field) {
        case QRT_AAX::kFieldRenderBlock: {
            if (!fieldFits(data, size, sizeof(QRT_AAX_RenderBlock))) return AAX_ERROR_PORT_ID_OUT_OF_RANGE;
            auto* block = static_cast<QRT_AAX_RenderBlock*>(data);
            // Every cache slot starts as the sentinel, so the render side can tell a slot that was
            // never written from a written one.
            for (float& v : block->cache) v = QRT_AAX::unsetSentinel();
            // Placement new builds the master wrapper in memory the host supplies;
            // ReleaseFieldData runs its destructor.
            new (&block->master) QRT_AAX_MasterAudioEffectWrapper();
            return AAX_SUCCESS;
        }
        case QRT_AAX::kFieldLatency:
            if (!fieldFits(data, size, sizeof(int32_t))) return AAX_ERROR_PORT_ID_OUT_OF_RANGE;
            *static_cast<int32_t*>(data) = -1;
            return AAX_SUCCESS;
        case QRT_AAX::kFieldLastSampleRate:
            if (!fieldFits(data, size, sizeof(float))) return AAX_ERROR_PORT_ID_OUT_OF_RANGE;
            *static_cast<float*>(data) = QRT_AAX::unsetSentinel();
            return AAX_SUCCESS;
        case QRT_AAX::kFieldEffect: {
            if (!fieldFits(data, size, sizeof(Velmora::VelmoraEffect))) return AAX_ERROR_PORT_ID_OUT_OF_RANGE;
            // If the constructor throws, the field stays unconstructed and the host receives an
            // error code instead.
            try {
                new (data) Velmora::VelmoraEffect();
            } catch (...) {
                return AAX_ERROR_PORT_ID_OUT_OF_RANGE;
            }
            return AAX_SUCCESS;
        }
        default:
            // Every other field starts zeroed; a null pointer or a zero size is left untouched.
            if (data && size) std::memset(data, 0, size);
            return AAX_SUCCESS;
    }
}

AAX_Result QRT_QVLM_2200_AAX_Parameters_Wrapper::ReleaseFieldData(AAX_CFieldIndex field, void* data,
                                                                  uint32_t size) const {
    switch (field) {
        case QRT_AAX::kFieldRenderBlock:
            if (!fieldFits(data, size, sizeof(QRT_AAX_RenderBlock))) return AAX_ERROR_PORT_ID_OUT_OF_RANGE;
            // Only the two fields built with placement new need a destructor; the rest hold plain
            // data.
            static_cast<QRT_AAX_RenderBlock*>(data)->master.~QRT_AAX_MasterAudioEffectWrapper();
            return AAX_SUCCESS;
        case QRT_AAX::kFieldEffect:
            if (!fieldFits(data, size, sizeof(Velmora::VelmoraEffect))) return AAX_ERROR_PORT_ID_OUT_OF_RANGE;
            static_cast<Velmora::VelmoraEffect*>(data)->~VelmoraEffect();
            return AAX_SUCCESS;
        default:
            return AAX_SUCCESS;
    }
}

AAX_Result QRT_QVLM_2200_AAX_Parameters_Wrapper::GetNumberOfChunks(int32_t* count) const {
    if (!count) return AAX_ERROR_NULL_OBJECT;
    *count = 2;
    return AAX_SUCCESS;
}

AAX_Result QRT_QVLM_2200_AAX_Parameters_Wrapper::GetChunkIDFromIndex(int32_t index, AAX_CTypeID* id) const {
    if (!id) return AAX_ERROR_NULL_OBJECT;
    switch (index) {
        // Index 0 is the base class's controls chunk and index 1 is the product's full state;
        // other indices set the id to 0 and fail.
        case 0: *id = AAX_ControlsChunkID; return AAX_SUCCESS;
        case 1: *id = QRT_AAX::kFullStateChunkID; return AAX_SUCCESS;
        default: *id = 0; return AAX_ERROR_INVALID_CHUNK_INDEX;
    }
}

AAX_Result QRT_QVLM_2200_AAX_Parameters_Wrapper::GetChunkSize(AAX_CTypeID id, uint32_t* size) const {
    // Any id other than the full-state chunk, including the controls chunk, is handled by the base
    // class.
    if (id != QRT_AAX::kFullStateChunkID) return AAX_CEffectParameters::GetChunkSize(id, size);
    if (!size) return AAX_ERROR_NULL_OBJECT;
    int32_t length = 0;
    if (QRTBaseParametersController* product = controller_.getParametersController()) {
        void* block = nullptr;
        length = product->getState(&block);
        if (length < 0) length = 0;
    }
    *size = static_cast<uint32_t>(length) + 8;
    return AAX_SUCCESS;
}

AAX_Result QRT_QVLM_2200_AAX_Parameters_Wrapper::GetChunk(AAX_CTypeID id, AAX_SPlugInChunk* chunk) const {
    if (id != QRT_AAX::kFullStateChunkID) return AAX_CEffectParameters::GetChunk(id, chunk);
    if (!chunk) return AAX_ERROR_NULL_OBJECT;
    uint32_t size = 0;
    // For example, a 100-byte state gives fSize 108, with the trailer words at offsets 100 and
    // 104.
    GetChunkSize(id, &size);
    chunk->fSize = static_cast<int32_t>(size);
    int32_t length = 0;
    void* block = nullptr;
    if (QRTBaseParametersController* product = controller_.getParametersController()) {
        length = product->getState(&block);
        // The host allocated what the size query answered; never write past it.
        if (length < 0 || static_cast<uint32_t>(length) + 8 > size) length = 0;
    }
    unsigned char* data = chunk->Data();
    if (block && length) std::memcpy(data, block, static_cast<size_t>(length));
    putU32(data + length, QRT_AAX::kChunkTrailerWord);
    putU32(data + length + 4, QRT_AAX::kChunkTrailerWord);
    return AAX_SUCCESS;
}

AAX_Result QRT_QVLM_2200_AAX_Parameters_Wrapper::SetChunk(AAX_CTypeID id, const AAX_SPlugInChunk* chunk) {
    if (id != QRT_AAX::kFullStateChunkID) return AAX_CEffectParameters::SetChunk(id, chunk);
    if (!chunk) return AAX_ERROR_NULL_OBJECT;
    // A negative size describes no data at all; it is refused like a short chunk.
    if (chunk->fSize < 12) return AAX_ERROR_CHUNK_TOO_SHORT;
    // The product applies a state record by record as it walks it, so a chunk that is
    // not ours, or is cut short, would leave a mix of old and foreign values behind.
    // Check it whole first; a refused chunk changes nothing.
    const size_t stateSize = static_cast<size_t>(chunk->fSize) - 8;  // the trailer is not state
    const QRTPresetManager::StateCheck check = QRTPresetManager::checkStateBlock(chunk->Data(), stateSize);
    if (check != QRTPresetManager::StateCheck::Ok) {
        if (AAX_IHostServices* host = AAX_CHostServices::Get()) {
            const std::string line = std::string("QRT Velmora: state refused: ") + QRTPresetManager::describe(check);
            host->Trace(line.c_str());
        }
        // Every refusal reason returns the same code; the reason itself only reaches the host's
        // trace, and only when host services exist.
        return AAX_ERROR_CHUNK_TOO_SHORT;
    }
    if (QRTBaseParametersController* product = controller_.getParametersController())
        product->setState(chunk->Data(), static_cast<int32_t>(stateSize));
    return AAX_SUCCESS;
}
