#pragma once

// The editor's own message box (the shell's message boxes and the bar's failures and
// questions are drawn with it), modal over the whole editor.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "QRTControls.h"
#include "QRTPresetBarRules.h"

// A modal message box drawn in the editor: caption, the text wrapped in lines and an
// "OK" button, or two buttons for a question. The box is 320 points wide and grows
// downwards with its text up to the editor's height; a path in the caption or the text
// is shortened in the middle, nothing else of the text is dropped. Its layout is made
// with the font's own measurements while it draws.
class QRTMessagePanel : public QRTCustomControl {
public:
    static constexpr double kWidth = 320.0;
    static constexpr double kLineHeight = 18.0;

    QRTMessagePanel(int32_t tag, const QRTRect& rect);
    void draw(QRTDrawContext* context) override;
    int32_t onMouseDown(const QRTPoint& where, int32_t buttons) override;
    int32_t onMouseMoved(const QRTPoint& where, int32_t buttons) override;
    int32_t onMouseUp(const QRTPoint&, int32_t) override { return QRTMouseResult::kHandled; }
    int32_t onMouseEntered(const QRTPoint&, int32_t) override { return QRTMouseResult::kHandled; }
    int32_t onMouseExited(const QRTPoint& where, int32_t buttons) override;
    bool onWheel(const QRTPoint&, float, int32_t) override { return true; }
    void setMessage(std::string text, std::string caption);
    // A question: `yes` and `no` buttons instead of "OK".
    void setQuestion(std::string text, std::string caption, std::string yes, std::string no);
    bool isQuestion() const { return !mNo.empty(); }
    void setControlRect(const QRTRect& rect);
    // Lays the text out for `measure` (the draw does this with the font's metrics).
    void layout(const QRTPresetBarRules::Measure& measure);
    QRTRect boxRect() const;
    // The first (or only) button, and the second one of a question (empty otherwise).
    QRTRect okRect() const;
    QRTRect noRect() const;
    // What the last layout shows.
    const std::vector<std::string>& getLines() const { return mLines; }
    const std::string& getShownCaption() const { return mShownCaption; }
    // Called when the user dismisses the box: true for "OK" or the question's first
    // button, false for its second.
    std::function<void(bool first)> onDismiss;

private:
    std::string mText;
    std::string mCaption;
    std::string mYes = "OK";
    std::string mNo;
    std::vector<std::string> mLines;
    std::string mShownCaption;
    double mBoxHeight = 110.0;
    int32_t mHover = -1;  // button under the pointer: 0 first, 1 second
};
