#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "QRTVSTGUIEditorWrapper.h"
#include "VelmoraEditor.h"
#include "toolkit/Headless.h"
#include "toolkit/PlatformFactory.h"

namespace editortest {

// The editor inside a V2 wrapper on a headless frame, with a clock the test drives and
// every report toward the host and every size request recorded.
class Host : public Vantreel::QRTVSTGUIEditorWrapperV2 {
public:
    struct Report {
        int32_t tag;
        double value;
    };

    Host() : QRTVSTGUIEditorWrapperV2(&VelmoraEditor::create) {
        editor()->setClock([this] { return clockMs; });
    }
    ~Host() override { close(); }

    bool openHeadless() { return open(nullptr, qtk::kPlatformHeadless); }
    VelmoraEditor* editor() const { return static_cast<VelmoraEditor*>(getEditor()); }
    // Only while open.
    qtk::HeadlessPlatformFrame& platform() const {
        return *static_cast<qtk::HeadlessPlatformFrame*>(mFrame->getPlatformFrame());
    }

    void sendParameter(int32_t tag, double value) override { sent.push_back({tag, value}); }
    void resizeEditor(int32_t width, int32_t height) override {
        if (!isSizeLocked()) resizes.push_back({width, static_cast<double>(height)});
        QRTVSTGUIEditorWrapperV2::resizeEditor(width, height);
    }

    // Mouse in editor points (the product editor's own coordinates) at the frame's zoom.
    qtk::Point window(double x, double y) const {
        const double z = mFrame->getZoom();
        return qtk::Point(x * z, (y + kBandHeight) * z);
    }
    void click(double x, double y, qtk::Buttons buttons = qtk::kLButton) {
        platform().mouseDown(window(x, y), buttons);
        platform().mouseUp(window(x, y), buttons);
    }

    double clockMs = 1000.0;
    std::vector<Report> sent;
    std::vector<Report> resizes;
};

}  // namespace editortest
