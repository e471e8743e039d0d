#pragma once

// The host adapter's QRTMasterController: the one channel through which the product,
// the preset manager and the editor reach the host. Lives on the host's main thread.

#include <array>
#include <cstdint>
#include <memory>

#include "QRTMasterController.h"
#include "QRT_AAX_Tables.h"

class QRTBaseParametersController;
class QRTPresetManager;
class QRT_QVLM_2200_AAX_Parameters_Wrapper;

// What the controller needs of an open editor: a value or control code to show.
class QRT_AAX_EditorLink {
public:
    virtual void updateParameter(int32_t tag, double value) = 0;

protected:
    ~QRT_AAX_EditorLink() = default;
};

class QRT_AAX_ControllerWrapper final : public QRTMasterController {
public:
    static constexpr double kNothingPending = -1.0;

    QRT_AAX_ControllerWrapper();
    ~QRT_AAX_ControllerWrapper() override;
    QRT_AAX_ControllerWrapper(const QRT_AAX_ControllerWrapper&) = delete;
    QRT_AAX_ControllerWrapper& operator=(const QRT_AAX_ControllerWrapper&) = delete;

    // Creates the product controller and the preset manager, then links the host.
    void create(QRT_QVLM_2200_AAX_Parameters_Wrapper* host);
    // Destroys the product controller, then the preset manager (which stores its
    // settings), and drops the editor link.
    void destroy();

    // A product-side value or control code: 0..11 parameter ids (written to the host as
    // an automation edit and reported to the preset manager), 12..28 further values
    // (queued for the render path), 29 and above control codes for the editor.
    void setParameter(int32_t id, double value) override;
    int32_t writeSetting(int32_t settingId, double value) override;
    int32_t readSetting(int32_t settingId, double& value) override;
    QRTPresetManager* getPresetManager() override { return manager_.get(); }
    QRTBaseParametersController* getParametersController() override { return product_.get(); }

    // The editor's report of a user edit or control code: ids 0..11 only go to the host
    // and the manager; everything else takes the setParameter path minus the host write.
    void editorParameter(int32_t tag, double value);

    void setEditor(QRT_AAX_EditorLink* editor) { editor_ = editor; }
    QRT_AAX_EditorLink* editor() const { return editor_; }

    double cachedValue(int32_t index) const { return cache_[static_cast<size_t>(index)]; }
    // Values 12..28 waiting for the direct-data timer, and whether any was written
    // since the last transfer. The timer takes them with takePending.
    bool hasPending() const { return pendingFlag_; }
    double pendingValue(int32_t index) const { return pending_[static_cast<size_t>(index)]; }
    std::array<double, QRT_AAX::kIdentifierCount> takePending();

private:
    void notifyProduct(int32_t id, double value);
    void writeToHostAndManager(int32_t id, double value);
    void passOn(int32_t id, double value);  // editor, pending value

    QRT_QVLM_2200_AAX_Parameters_Wrapper* host_ = nullptr;
    std::unique_ptr<QRTBaseParametersController> product_;
    bool inParameterChanged_ = false;
    std::unique_ptr<QRTPresetManager> manager_;
    QRT_AAX_EditorLink* editor_ = nullptr;
    std::array<double, QRT_AAX::kIdentifierCount> cache_{};
    std::array<double, QRT_AAX::kIdentifierCount> pending_{};
    bool pendingFlag_ = false;
};
