#pragma once

// The editor's own message box (the shell's message boxes and the bar's failures are
// drawn with it), modal over the whole editor.

#include <cstdint>
#include <functional>
#include <string>

#include "QRTControls.h"

// A modal message box drawn in the editor: caption, wrapped text and an "OK" button.
class QRTMessagePanel : public QRTCustomControl {
public:
    QRTMessagePanel(int32_t tag, const QRTRect& rect);
    void draw(QRTDrawContext* context) override;
    int32_t onMouseDown(const QRTPoint& where, int32_t buttons) override;
    int32_t onMouseMoved(const QRTPoint& where, int32_t buttons) override;
    int32_t onMouseUp(const QRTPoint&, int32_t) override { return QRTMouseResult::kHandled; }
    int32_t onMouseEntered(const QRTPoint&, int32_t) override { return QRTMouseResult::kHandled; }
    int32_t onMouseExited(const QRTPoint& where, int32_t buttons) override;
    bool onWheel(const QRTPoint&, float, int32_t) override { return true; }
    void setMessage(std::string text, std::string caption);
    QRTRect boxRect() const;
    QRTRect okRect() const;
    // Called when the user dismisses the box.
    std::function<void()> onDismiss;

private:
    std::string mText;
    std::string mCaption;
    bool mHoverOk = false;
};
