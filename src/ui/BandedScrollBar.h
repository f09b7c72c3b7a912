#pragma once
// A scroll bar for the text panes that a cast rewrites. Their vertical bars
// repaint with every new text (the range changes), and the raster engine
// hands every fill or line taller than about a hundred rows to its thread
// pool: for a bar a few pixels wide, waking those threads and waiting for
// them took far longer than the painting, a good part of showing a chart.
// Upright, this bar paints itself in bands lower than that, each into its
// own rows of a kept image, and copies the bands on; what it shows is what the plain
// bar shows. Whenever it could differ (the pointer over the bar or a button
// held, a scaled screen, a style sheet, a style that leaves pixels
// see-through) the plain bar paints.
#include <QImage>
#include <QScrollBar>

namespace hex {

class BandedScrollBar : public QScrollBar {
public:
    explicit BandedScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr)
        : QScrollBar(orientation, parent) {}

    // Rows per band, and rows drawn above and below it: together fewer
    // than the raster engine shares out among threads.
    static constexpr int kBandRows = 85;
    static constexpr int kMargin = 4;

    // Off, every bar paints plain: for the cast benchmark's comparison only.
    static inline bool bandsOn = true;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool paintBands();
    QImage bands_;
    QImage scratch_;
};

}  // namespace hex
