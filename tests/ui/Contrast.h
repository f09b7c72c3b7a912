/*
 * Measures how well a window's texts read as they are actually drawn. Contrast() turns two colours
 * into a luminance ratio. InkContrast() takes a rectangle of a picture, treats its most frequent
 * colour as the background, and returns the highest ratio any colour there reaches against it.
 * DrawnTexts() grabs the whole window once, finds the rectangle where each kind of control draws
 * its text, and maps it into the picture's device pixels; it keeps a DrawnText for each rectangle
 * that shows more than background. DrawnContrast() measures one line of a text box from its own
 * viewport.
 */
#pragma once
// How well texts read as they are drawn: the contrast of two colours as the
// web's accessibility guidelines measure it, and the texts of a window,
// measured on a picture of it, each against the background drawn under it.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextEdit>
#include <algorithm>
#include <cmath>
#include <map>

namespace testsupport {

// A dark desktop theme's palette (Adwaita dark).
inline QPalette DarkDesktopPalette() {
    // The active and inactive groups get identical colours. The disabled group differs only in its
    // three text roles, which turn grey.
    QPalette p;
    const QColor window(0x35, 0x35, 0x35), base(0x2d, 0x2d, 0x2d), text(0xee, 0xee, 0xec), grey(0x91, 0x91, 0x90);
    for (const QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool off = g == QPalette::Disabled;
        p.setColor(g, QPalette::Window, window);
        p.setColor(g, QPalette::WindowText, off ? grey : text);
        p.setColor(g, QPalette::Base, base);
        p.setColor(g, QPalette::AlternateBase, window);
        p.setColor(g, QPalette::Text, off ? grey : text);
        p.setColor(g, QPalette::Button, window);
        p.setColor(g, QPalette::ButtonText, off ? grey : text);
        p.setColor(g, QPalette::BrightText, Qt::white);
        p.setColor(g, QPalette::Highlight, QColor(0x15, 0x53, 0x9e));
        p.setColor(g, QPalette::HighlightedText, Qt::white);
        p.setColor(g, QPalette::ToolTipBase, base);
        p.setColor(g, QPalette::ToolTipText, text);
        p.setColor(g, QPalette::PlaceholderText, grey);
        p.setColor(g, QPalette::Light, QColor(0x4a, 0x4a, 0x4a));
        p.setColor(g, QPalette::Midlight, QColor(0x40, 0x40, 0x40));
        p.setColor(g, QPalette::Mid, QColor(0x25, 0x25, 0x25));
        p.setColor(g, QPalette::Dark, QColor(0x1b, 0x1b, 0x1b));
        p.setColor(g, QPalette::Shadow, Qt::black);
        p.setColor(g, QPalette::Link, QColor(0x35, 0x84, 0xe4));
    }
    return p;
}

// 1 to 21; body text wants 4.5, large or coloured marks 3.
inline double Contrast(const QColor& a, const QColor& b) {
    // Relative luminance: each channel, from 0 to 1, is linearised (divided by 12.92 near black, a
    // 2.4 power curve above that) and then weighted, green most.
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    // Adding 0.05 to both sides keeps the ratio finite for black. White on black gives 1.05 / 0.05
    // = 21, a colour on itself gives 1, and the order of the arguments does not matter.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The text drawn in `rect` of `img` against the background drawn there: the
// strongest contrast of any of its pixels with the colour most of the rect
// shows; 0 when nothing but the background is drawn there.
inline double InkContrast(const QImage& img, const QRect& rect) {
    // Clipping means a rect partly outside the picture counts only its visible pixels. A rect
    // wholly outside has no pixels and so gives 0.
    const QRect r = rect.intersected(img.rect());
    std::map<QRgb, int> counts;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) ++counts[img.pixel(x, y) | 0xFF000000u];
    // A single colour means no ink. An empty rect also ends here.
    if (counts.size() < 2) return 0;
    // The most frequent colour is the background. On a tie, max_element keeps the first, which is
    // the lowest QRgb value in the map.
    const QColor background(
        std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second < b.second; })
            ->first);
    double best = 1;
    // The strongest colour decides, so lighter anti-aliased edges do not pull the text's result
    // down.
    for (const auto& [rgb, n] : counts) best = std::max(best, Contrast(QColor(rgb), background));
    return best;
}

// The text drawn from position `pos` of a box on its line.
inline double DrawnContrast(QTextEdit* box, int pos) {
    QTextCursor c(box->document());
    c.setPosition(pos);
    // The caret rect gives the line's top and height at `pos`. Starting one pixel to its right
    // keeps the caret out of the picture, and 160 pixels of width are taken, clipped to the
    // viewport.
    const QRect caret = box->cursorRect(c);
    const QRect strip = QRect(caret.left() + 1, caret.top(), 160, caret.height()).intersected(box->viewport()->rect());
    const QImage img = box->viewport()->grab(strip).toImage();
    return InkContrast(img, img.rect());
}

// One text of a window as drawn: where it is, what it says, how it reads.
struct DrawnText {
    QString where;
    double contrast = 0;
    bool selected = false;  // a selected list row, in the selection's colours
};

// Every text a window shows, each measured on one picture of the window:
// labels, buttons and their captions, group titles, tabs, edits, lists (row
// by row, without their check boxes and icons) and text boxes (line by
// line). Switched-off controls are left out, as the guidelines leave them.
inline std::vector<DrawnText> DrawnTexts(QWidget* window) {
    std::vector<DrawnText> out;
    // One picture serves every text, in RGB32 so that every pixel read has one format.
    const QImage img = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The picture is in device pixels while widget geometry is in logical ones, and this ratio
    // converts between them.
    const qreal dpr = img.devicePixelRatio();
    auto measure = [&](QWidget* w, const QRect& local, const QString& what, bool selected = false) {
        const QRect onWindow(w->mapTo(window, local.topLeft()), local.size());
        // Logical rect to picture pixels: at a ratio of 2, a rect at (10, 20) sized 30 × 8 becomes
        // (20, 40) sized 60 × 16.
        const QRect px(QPoint(int(onWindow.left() * dpr), int(onWindow.top() * dpr)),
                       QSize(int(onWindow.width() * dpr), int(onWindow.height() * dpr)));
        const double c = InkContrast(img, px);
        // A rect that shows only background gives 0 and adds no entry. The label holds the class
        // name, the object name and the first 24 characters of the text.
        if (c > 0)
            out.push_back({QStringLiteral("%1 %2 “%3”").arg(QString::fromLatin1(w->metaObject()->className()),
                                                             w->objectName(), what.left(24)),
                           c, selected});
    };
    // findChildren also reaches nested widgets. Hidden and disabled widgets are skipped, as is any
    // widget under 4 pixels wide or high.
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisible() || !w->isEnabled() || w->width() < 4 || w->height() < 4) continue;
        if (auto* l = qobject_cast<QLabel*>(w)) {
            // A label that shows a pixmap is a picture, not text.
            if (l->text().isEmpty() || !l->pixmap().isNull()) continue;
            measure(l, l->contentsRect(), l->text());
        } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            if (b->text().isEmpty() || !b->icon().isNull()) continue;
            // The inset of 3 pixels keeps the button's frame out. For check boxes and radio
            // buttons, the style's contents rect leaves out the indicator, so only the caption is
            // measured.
            QRect r = b->rect().adjusted(3, 3, -3, -3);
            if (qobject_cast<QCheckBox*>(b) || qobject_cast<QRadioButton*>(b)) {
                QStyleOptionButton opt;
                opt.initFrom(b);
                opt.text = b->text();
                r = b->style()->subElementRect(
                    qobject_cast<QCheckBox*>(b) ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents, &opt, b);
            }
            measure(b, r, b->text());
        } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
            if (g->title().isEmpty()) continue;
            QStyleOptionGroupBox opt;
            opt.initFrom(g);
            opt.text = g->title();
            opt.textAlignment = g->alignment();
            opt.subControls = QStyle::SC_GroupBoxLabel;
            opt.lineWidth = 1;
            if (g->isCheckable()) opt.subControls |= QStyle::SC_GroupBoxCheckBox;
            // Only the title's label sub-control is measured, so the frame line is not counted.
            measure(g, g->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, g), g->title());
        } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
            // Edits in any other echo mode do not show their text as typed, so they are skipped.
            if (e->text().isEmpty() || e->echoMode() != QLineEdit::Normal) continue;
            measure(e, e->rect().adjusted(3, 3, -3, -3), e->text());
        } else if (auto* c = qobject_cast<QComboBox*>(w)) {
            if (c->isEditable() || c->currentText().isEmpty()) continue;  // an editable one's edit is measured
            QStyleOptionComboBox opt;
            opt.initFrom(c);
            opt.editable = false;
            opt.currentText = c->currentText();
            const QRect field = c->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c);
            measure(c, field.adjusted(1, 1, -1, -1), c->currentText());
        } else if (auto* t = qobject_cast<QTabBar*>(w)) {
            for (int i = 0; i < t->count(); ++i)
                if (t->isTabVisible(i) && t->isTabEnabled(i))
                    measure(t, t->tabRect(i).adjusted(4, 3, -4, -3), t->tabText(i));
        } else if (auto* h = qobject_cast<QHeaderView*>(w)) {
            // This branch comes before the QAbstractItemView one because QHeaderView derives from
            // it. Sections are placed along the header's orientation in viewport coordinates, and
            // hidden or untitled sections are skipped.
            if (!h->model()) continue;
            for (int i = 0; i < h->count(); ++i) {
                if (h->isSectionHidden(i)) continue;
                const QString text = h->model()->headerData(i, h->orientation()).toString();
                if (text.isEmpty()) continue;
                const QRect r = h->orientation() == Qt::Horizontal
                                    ? QRect(h->sectionViewportPosition(i), 0, h->sectionSize(i), h->height())
                                    : QRect(0, h->sectionViewportPosition(i), h->width(), h->sectionSize(i));
                measure(h->viewport(), r.adjusted(3, 2, -3, -2), text);
            }
        } else if (auto* v = qobject_cast<QAbstractItemView*>(w)) {
            if (!v->model()) continue;
            QWidget* port = v->viewport();
            // The width of a check indicator plus 6 pixels is taken off the left of a checkable
            // cell. A cell with an icon loses the icon's width plus 6 in the same way.
            const int indicator = v->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, v) + 6;
            // Rows are found by probing the viewport at x = 4, moving down from the top. The walk
            // ends at the first point with no row, or at a row with no height, so only rows on
            // screen are measured.
            for (int y = 1; y < port->height();) {
                const QModelIndex row = v->indexAt(QPoint(4, y));
                if (!row.isValid()) break;
                QRect r = v->visualRect(row);
                if (r.height() <= 0) break;
                for (int col = 0; col < v->model()->columnCount(row.parent()); ++col) {
                    const QModelIndex cell = row.siblingAtColumn(col);
                    QRect cr = v->visualRect(cell);
                    if (cell.data(Qt::CheckStateRole).isValid()) cr.setLeft(cr.left() + indicator);
                    if (!cell.data(Qt::DecorationRole).isNull()) cr.setLeft(cr.left() + v->iconSize().width() + 6);
                    cr = cr.adjusted(2, 1, -2, -1).intersected(port->rect());
                    // Selected cells are flagged because they are drawn in the selection's
                    // colours, not the normal ones.
                    const bool selected = v->selectionModel() && v->selectionModel()->isSelected(cell);
                    if (!cr.isEmpty() && !cell.data().toString().isEmpty())
                        measure(port, cr, cell.data().toString(), selected);
                }
                // bottom() is the row's last pixel, so adding 2 probes one pixel into the next
                // row.
                y = r.bottom() + 2;
            }
        } else if (qobject_cast<QTextEdit*>(w) || qobject_cast<QPlainTextEdit*>(w)) {
            // Line by line, each where the box lays it out.
            auto* edit = qobject_cast<QTextEdit*>(w);
            auto* plain = qobject_cast<QPlainTextEdit*>(w);
            // Both kinds of box are scroll areas, so the viewport is reached through their common
            // base.
            QWidget* port = static_cast<QAbstractScrollArea*>(w)->viewport();
            QTextDocument* doc = edit ? edit->document() : plain->document();
            for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
                const QTextLayout* layout = block.layout();
                if (!block.isVisible() || !layout) continue;
                // Each laid-out line is measured on its own, whether it was wrapped or not, and
                // blank lines are skipped after trimming.
                for (int i = 0; i < layout->lineCount(); ++i) {
                    const QTextLine line = layout->lineAt(i);
                    const QString text = block.text().mid(line.textStart(), line.textLength()).trimmed();
                    if (text.isEmpty()) continue;
                    QTextCursor c(doc);
                    c.setPosition(block.position() + line.textStart());
                    const QRect caret = edit ? edit->cursorRect(c) : plain->cursorRect(c);
                    // The strip runs across the viewport, 2 pixels in from each side, at the
                    // caret's height. A line cut by the viewport's top or bottom edge gives a
                    // strip shorter than the caret, so it is skipped.
                    const QRect strip = QRect(2, caret.top(), port->width() - 4, caret.height()).intersected(port->rect());
                    if (strip.height() >= caret.height() && !strip.isEmpty()) measure(port, strip, text);
                }
            }
        }
    }
    return out;
}

}  // namespace testsupport
