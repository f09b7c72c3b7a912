#include "ui/BandedScrollBar.h"

#include <QGuiApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>
#include <algorithm>

namespace hex {

void BandedScrollBar::paintEvent(QPaintEvent* event) {
    if (!paintBands()) QScrollBar::paintEvent(event);
}

bool BandedScrollBar::paintBands() {
    // Over the bar or while a button is held the plain bar shows which part
    // is hovered or pressed, a state only it knows; the bands are for a bar
    // at rest, as it is when a new text changes its range. A lying bar is a
    // few rows high and stays as it is: cut into columns, its lines' ends
    // came out otherwise.
    if (orientation() != Qt::Vertical || height() <= kBandRows || devicePixelRatioF() != 1.0 || underMouse() ||
        isSliderDown() || QGuiApplication::mouseButtons() != Qt::NoButton)
        return false;
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    opt.subControls = QStyle::SC_All;
    opt.activeSubControls = QStyle::SC_None;
    if (bands_.size() != size()) bands_ = QImage(size(), QImage::Format_ARGB32_Premultiplied);
    bands_.fill(Qt::transparent);
    const int w = bands_.width();
    const int h = bands_.height();
    const qsizetype stride = bands_.bytesPerLine();
    uchar* const bits = bands_.bits();
    // Each band is an image of its own rows, so nothing the style draws,
    // whatever clip it sets, reaches past them.
    for (int top = 0; top < h; top += kBandRows) {
        QImage band(bits + top * stride, w, std::min(kBandRows, h - top), stride, bands_.format());
        QPainter p(&band);
        p.translate(0, -top);
        style()->drawComplexControl(QStyle::CC_ScrollBar, &opt, &p, this);
    }
    // Copied over what lies below, a pixel the style left see-through would
    // come out otherwise than drawn there directly.
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(bits + y * stride);
        for (int x = 0; x < w; ++x)
            if (qAlpha(row[x]) != 255) return false;
    }
    QPainter p(this);
    for (int top = 0; top < h; top += kBandRows) {
        const QRect band(0, top, w, std::min(kBandRows, h - top));
        p.drawImage(band.topLeft(), bands_, band);
    }
    return true;
}

}  // namespace hex
