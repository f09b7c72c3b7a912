#include "ui/Colours.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPalette>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace hex {

namespace {

double luminance(const QColor& c) {
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    const QColor rgb = c.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
}

// Whether the control draws its text on a box of its own (edits, lists,
// text boxes) rather than on its face or its container's background.
bool hasBox(const QWidget* w) {
    return qobject_cast<const QAbstractScrollArea*>(w) || qobject_cast<const QLineEdit*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QComboBox*>(w);
}

// The light desktop's backgrounds: white boxes, light grey windows and faces.
QColor lightBackground(const QWidget* w) { return hasBox(w) ? QColor(Qt::white) : QColor(0xEF, 0xEF, 0xEF); }

}  // namespace

double ContrastRatio(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ReadableOn(const QColor& wanted, const QColor& background, double minimum) {
    if (ContrastRatio(wanted, background) >= minimum) return wanted;
    // Towards black on a light background, towards white on a dark one, in
    // small steps of lightness, so the hue (blue stays blue) is kept.
    const bool darken = luminance(background) > 0.18;
    const QColor hsl = wanted.toHsl();
    const float hue = hsl.hslHueF(), saturation = hsl.hslSaturationF();
    for (int step = 1; step <= 100; ++step) {
        const float l = darken ? hsl.lightnessF() * float(100 - step) / 100.0f
                               : hsl.lightnessF() + (1.0f - hsl.lightnessF()) * float(step) / 100.0f;
        const QColor c = QColor::fromHslF(hue, saturation, l).toRgb();
        if (ContrastRatio(c, background) >= minimum) return c;
    }
    return TextColourOn(background);
}

QColor TextColourOn(const QColor& background) {
    return ContrastRatio(Qt::black, background) >= ContrastRatio(Qt::white, background) ? QColor(Qt::black)
                                                                                         : QColor(Qt::white);
}

void SetColourPair(QWidget* w, const QColor& text, const QColor& background) {
    if (!w) return;
    const bool box = hasBox(w);
    const QPalette::ColorRole textRole =
        box ? QPalette::Text : qobject_cast<const QAbstractButton*>(w) ? QPalette::ButtonText : QPalette::WindowText;
    const QPalette::ColorRole backgroundRole = box ? QPalette::Base : w->backgroundRole();
    QPalette pal = w->palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, backgroundRole, background);
        // Switched off, the text is greyed on the same background.
        pal.setColor(group, textRole,
                     group == QPalette::Disabled ? ReadableOn(QColor(0x80, 0x80, 0x80), background, 3.0) : text);
    }
    w->setPalette(pal);
    // A label or a flat button lets its container show through: it paints
    // the background itself, so the pair is what is drawn.
    if (!box) w->setAutoFillBackground(true);
}

void SetTextColour(QWidget* w, const QColor& text) {
    if (!w) return;
    const QColor background = lightBackground(w);
    SetColourPair(w, ReadableOn(text, background), background);
}

}  // namespace hex
