/*
 * Lays out, draws and answers a modal message box over the whole control area. setMessage and
 * setQuestion store the texts and discard the last layout. draw then calls layout with the
 * 14-point font's widths, which fits the caption, wraps the text and sets mBoxHeight. boxRect,
 * okRect and noRect all derive from that height and the control rect. A press on a button calls
 * onDismiss; every other mouse and wheel event is still answered as handled, so nothing under the
 * panel receives it.
 */
#include "QRTMessagePanel.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "QRTPresetBarDrawing.h"
#include "QRTResources.h"

using namespace QRTBarColors;
using QRTBarDraw::inset;
using QRTBarDraw::leftButton;
using QRTBarDraw::middle;
using QRTBarDraw::roundFrame;
using QRTBarDraw::roundRect;

namespace {
constexpr double kCaptionHeight = 36.0;  // caption, rule and the gap below
constexpr double kButtonsHeight = 44.0;  // buttons and the margins around them
constexpr double kMargin = 14.0;         // text inside the box
}  // namespace

QRTMessagePanel::QRTMessagePanel(int32_t tag, const QRTRect& rect) : QRTCustomControl(tag, rect, nullptr) {}

void QRTMessagePanel::setControlRect(const QRTRect& rect) {
    // The base rect is kept equal to the rect, and the engine view, when there is one, moves with
    // it.
    mRect = mBaseRect = rect;
    if (mEngineView) mEngineView->setViewRect(rect);
    invalidate();
}

void QRTMessagePanel::setMessage(std::string text, std::string caption) {
    // A message is a question whose second label is empty, so isQuestion is false and a single
    // "OK" button shows.
    setQuestion(std::move(text), std::move(caption), "OK", "");
}

void QRTMessagePanel::setQuestion(std::string text, std::string caption, std::string yes, std::string no) {
    mText = std::move(text);
    mCaption = std::move(caption);
    mYes = std::move(yes);
    mNo = std::move(no);
    mHover = -1;
    mLines.clear();
    mShownCaption.clear();
    // A provisional height for two lines, 36 + 36 + 44 = 116, until the next draw lays the text
    // out.
    mBoxHeight = kCaptionHeight + 2 * kLineHeight + kButtonsHeight;
    invalidate();
}

void QRTMessagePanel::layout(const QRTPresetBarRules::Measure& measure) {
    namespace R = QRTPresetBarRules;
    // The text width is the box width less both margins: for a panel 600 wide, min(320, 580) − 28
    // = 292; for one 200 wide, 180 − 28 = 152.
    const double textWidth = std::min(kWidth, mRect.width() - 20) - 2 * kMargin;
    // An empty caption shows as "Message". A caption holding a '/' is shortened as a path; any
    // other caption is fitted to the width.
    const std::string caption = mCaption.empty() ? std::string("Message") : mCaption;
    mShownCaption = caption.find('/') != std::string::npos ? R::shortenPath(caption, textWidth, measure)
                                                            : R::fitText(caption, textWidth, measure);
    mLines = R::wrapText(mText, textWidth, measure);
    // As many lines as the editor's height holds; beyond that the middle gives way, so
    // the end, where the reason usually stands, always shows.
    const double room = mRect.height() - 8 - kCaptionHeight - kButtonsHeight;
    // At least three lines are kept, so fit − 2 below is never less than 1. Example: a height of
    // 200 leaves room 112, and floor(112 / 18) = 6. Ten wrapped lines then become the first four,
    // the ellipsis and the last line.
    const size_t fit = static_cast<size_t>(std::max(3.0, std::floor(room / kLineHeight)));
    if (mLines.size() > fit) {
        std::vector<std::string> kept(mLines.begin(), mLines.begin() + static_cast<long>(fit - 2));
        kept.push_back(R::kEllipsis);
        kept.push_back(mLines.back());
        mLines = std::move(kept);
    }
    // An empty text still reserves one line's height.
    mBoxHeight = kCaptionHeight + static_cast<double>(std::max<size_t>(mLines.size(), 1)) * kLineHeight + kButtonsHeight;
}

QRTRect QRTMessagePanel::boxRect() const {
    const QRTPoint m = middle(mRect);
    const double w = std::min(kWidth, mRect.width() - 20);
    // The box is centred and is never wider than the panel less 20 or taller than it less 8. Six
    // lines give a height of 36 + 108 + 44 = 188.
    const double h = std::min(mBoxHeight, mRect.height() - 8);
    return {m.x - w / 2, m.y - h / 2, m.x + w / 2, m.y + h / 2};
}

QRTRect QRTMessagePanel::okRect() const {
    const QRTRect b = boxRect();
    const double cx = (b.left + b.right) / 2;
    // A question's two 78-point buttons sit 12 points apart on either side of the centre, and a
    // lone button is 72 wide and centred. Both are 24 tall and end 10 points above the box's
    // bottom.
    if (isQuestion()) return {cx - 84, b.bottom - 34, cx - 6, b.bottom - 10};
    return {cx - 36, b.bottom - 34, cx + 36, b.bottom - 10};
}

QRTRect QRTMessagePanel::noRect() const {
    if (!isQuestion()) return {};
    const QRTRect b = boxRect();
    const double cx = (b.left + b.right) / 2;
    return {cx + 6, b.bottom - 34, cx + 84, b.bottom - 10};
}

void QRTMessagePanel::draw(QRTDrawContext* c) {
    c->setFont(gFontArial14);
    // The layout is redone on every draw, so it always matches the current text, rect and font.
    layout([c](const std::string& s) { return c->getStringWidth(s.c_str()); });
    // The whole panel is dimmed first, then a soft shadow is drawn 2 points around the box.
    c->setFillColor({0, 0, 0, 150});
    c->drawRect(mRect, QRTDrawStyle::kFilled);
    const QRTRect b = boxRect();
    roundRect(c, inset(b, -2, -2), 7, {0, 0, 0, 90});
    roundRect(c, b, 6, {38, 38, 41, 255});
    roundFrame(c, b, 6, {80, 80, 86, 255});
    const QRTRect captionRect{b.left + kMargin, b.top + 8, b.right - kMargin, b.top + 28};
    QRTBarDraw::text(c, mShownCaption.c_str(), captionRect, kAccent, QRTTextAlign::kLeft);
    c->setFrameColor({60, 60, 64, 255});
    c->setLineWidth(1.0);
    c->drawLine({b.left + 10, b.top + 31.5}, {b.right - 10, b.top + 31.5});
    // The lines start under the caption band and step down 18 points each.
    double y = b.top + kCaptionHeight;
    for (const std::string& line : mLines) {
        QRTBarDraw::text(c, line.c_str(), {b.left + kMargin, y, b.right - kMargin, y + kLineHeight}, kTextHover,
                         QRTTextAlign::kLeft);
        y += kLineHeight;
    }
    const auto button = [&](const QRTRect& r, const std::string& label, bool hover) {
        roundRect(c, r, 3, kFace);
        if (hover) roundRect(c, r, 3, kHover);
        QRTBarDraw::text(c, label.c_str(), r, hover ? kTextBright : kText);
    };
    button(okRect(), mYes, mHover == 0);
    if (isQuestion()) button(noRect(), mNo, mHover == 1);
}

int32_t QRTMessagePanel::onMouseDown(const QRTPoint& where, int32_t buttons) {
    // A press without the left button, or with no handler set, is still swallowed, which keeps the
    // box modal.
    if (!leftButton(buttons) || !onDismiss) return QRTMouseResult::kHandled;
    const bool first = okRect().containsInclusive(where);
    const bool second = isQuestion() && noRect().containsInclusive(where);
    if (!first && !second) return QRTMouseResult::kHandled;
    auto dismiss = onDismiss;  // the call may replace the message
    // Calling through the copy keeps the running function alive even if the handler assigns
    // onDismiss. The argument is true for the first button.
    dismiss(first);
    return QRTMouseResult::kHandledDone;
}

int32_t QRTMessagePanel::onMouseMoved(const QRTPoint& where, int32_t) {
    // The value is 0 over the first button, 1 over a question's second and -1 elsewhere. A redraw
    // follows only a change.
    const int32_t hover = okRect().containsInclusive(where)                       ? 0
                          : isQuestion() && noRect().containsInclusive(where) ? 1
                                                                                : -1;
    if (hover != mHover) {
        mHover = hover;
        invalidate();
    }
    return QRTMouseResult::kHandled;
}

int32_t QRTMessagePanel::onMouseExited(const QRTPoint&, int32_t) {
    mHover = -1;
    invalidate();
    return QRTMouseResult::kHandled;
}
