#include "QRTMessagePanel.h"

#include <algorithm>
#include <string>
#include <vector>

#include "QRTPresetBarDrawing.h"
#include "QRTPresetBarRules.h"
#include "QRTResources.h"

using namespace QRTBarColors;
using QRTBarDraw::arrow;
using QRTBarDraw::inset;
using QRTBarDraw::leftButton;
using QRTBarDraw::middle;
using QRTBarDraw::roundFrame;
using QRTBarDraw::roundRect;
using QRTBarDraw::turnArrow;

QRTMessagePanel::QRTMessagePanel(int32_t tag, const QRTRect& rect) : QRTCustomControl(tag, rect, nullptr) {}

void QRTMessagePanel::setMessage(std::string text, std::string caption) {
    mText = std::move(text);
    mCaption = std::move(caption);
    mHoverOk = false;
    invalidate();
}

QRTRect QRTMessagePanel::boxRect() const {
    const QRTPoint m = middle(mRect);
    const double w = std::min(320.0, mRect.width() - 20);
    return {m.x - w / 2, m.y - 55, m.x + w / 2, m.y + 55};
}

QRTRect QRTMessagePanel::okRect() const {
    const QRTRect b = boxRect();
    const double cx = (b.left + b.right) / 2;
    return {cx - 36, b.bottom - 34, cx + 36, b.bottom - 10};
}

void QRTMessagePanel::draw(QRTDrawContext* c) {
    c->setFillColor({0, 0, 0, 150});
    c->drawRect(mRect, QRTDrawStyle::kFilled);
    const QRTRect b = boxRect();
    roundRect(c, inset(b, -2, -2), 7, {0, 0, 0, 90});
    roundRect(c, b, 6, {38, 38, 41, 255});
    roundFrame(c, b, 6, {80, 80, 86, 255});
    QRTRect captionRect{b.left + 14, b.top + 8, b.right - 14, b.top + 28};
    const std::string caption = mCaption.empty() ? std::string("Message") : mCaption;
    QRTBarDraw::text(c, caption.c_str(), captionRect, kAccent, QRTTextAlign::kLeft);
    c->setFrameColor({60, 60, 64, 255});
    c->setLineWidth(1.0);
    c->drawLine({b.left + 10, b.top + 31.5}, {b.right - 10, b.top + 31.5});
    // The text in lines that fit, by the name field's width estimate.
    std::vector<std::string> lines;
    std::string line, word;
    const double width = b.width() - 28;
    auto widthOf = [](const std::string& s) {
        double w = 0;
        for (char ch : s) w += QRTPresetBarRules::charWidth(ch) * 0.62;
        return w;
    };
    auto flushWord = [&] {
        if (word.empty()) return;
        const std::string candidate = line.empty() ? word : line + " " + word;
        if (!line.empty() && widthOf(candidate) > width) {
            lines.push_back(line);
            line = word;
        } else {
            line = candidate;
        }
        word.clear();
    };
    for (char ch : mText) {
        if (ch == ' ' || ch == '\n') {
            flushWord();
            if (ch == '\n') {
                lines.push_back(line);
                line.clear();
            }
        } else {
            word += ch;
        }
    }
    flushWord();
    if (!line.empty()) lines.push_back(line);
    double y = b.top + 36;
    for (size_t i = 0; i < lines.size() && i < 2; ++i, y += 18)
        QRTBarDraw::text(c, lines[i].c_str(), {b.left + 14, y, b.right - 14, y + 18}, kTextHover, QRTTextAlign::kLeft);
    const QRTRect ok = okRect();
    roundRect(c, ok, 3, kFace);
    if (mHoverOk) roundRect(c, ok, 3, kHover);
    QRTBarDraw::text(c, "OK", ok, mHoverOk ? kTextBright : kText);
}

int32_t QRTMessagePanel::onMouseDown(const QRTPoint& where, int32_t buttons) {
    if (leftButton(buttons) && okRect().containsInclusive(where) && onDismiss) {
        auto dismiss = onDismiss;
        dismiss();
        return QRTMouseResult::kHandledDone;
    }
    return QRTMouseResult::kHandled;
}

int32_t QRTMessagePanel::onMouseMoved(const QRTPoint& where, int32_t) {
    const bool hover = okRect().containsInclusive(where);
    if (hover != mHoverOk) {
        mHoverOk = hover;
        invalidate();
    }
    return QRTMouseResult::kHandled;
}

int32_t QRTMessagePanel::onMouseExited(const QRTPoint&, int32_t) {
    mHoverOk = false;
    invalidate();
    return QRTMouseResult::kHandled;
}
