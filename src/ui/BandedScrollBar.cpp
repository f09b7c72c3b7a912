#include "ui/BandedScrollBar.h"

#include <QGuiApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>
#include <algorithm>
#include <cstring>

namespace hex {

void BandedScrollBar::paintEvent(QPaintEvent* event) {
    if (!paintBands()) QScrollBar::paintEvent(event);
}

bool BandedScrollBar::paintBands() {
    // Over the bar or while a button is held the plain bar shows which part
    // is hovered or pressed, a state only it knows; the bands are for a bar
    // at rest, as it is when a new text changes its range. A lying bar is a
    // few rows high and stays as it is: cut into columns, its lines' ends
    // came out otherwise. So does a bar a style sheet draws (the skins'):
    // some of its corners come out otherwise in bands.
    if (!bandsOn || orientation() != Qt::Vertical || height() <= kBandRows || devicePixelRatioF() != 1.0 || underMouse() ||
        isSliderDown() || QGuiApplication::mouseButtons() != Qt::NoButton || style()->inherits("QStyleSheetStyle"))
        return false;
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    opt.subControls = QStyle::SC_All;
    opt.activeSubControls = QStyle::SC_None;
    if (bands_.size() != size()) bands_ = QImage(size(), QImage::Format_ARGB32_Premultiplied);
    const int w = bands_.width();
    const int h = bands_.height();
    // Each band is drawn into an image of its own rows and a margin above
    // and below, so nothing the style draws, whatever clip it sets, reaches
    // past them; a line cut at an image's edge may lose its end pixel there,
    // so only the rows inside the margins are kept.
    if (scratch_.width() != w) scratch_ = QImage(w, kBandRows + 2 * kMargin, QImage::Format_ARGB32_Premultiplied);
    for (int top = 0; top < h; top += kBandRows) {
        const int rows = std::min(kBandRows, h - top);
        scratch_.fill(Qt::transparent);
        {
            QPainter p(&scratch_);
            p.translate(0, kMargin - top);
            style()->drawComplexControl(QStyle::CC_ScrollBar, &opt, &p, this);
        }
        for (int y = 0; y < rows; ++y)
            std::memcpy(bands_.scanLine(top + y), scratch_.constScanLine(kMargin + y), w * sizeof(QRgb));
    }
    const qsizetype stride = bands_.bytesPerLine();
    const uchar* const bits = bands_.constBits();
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
