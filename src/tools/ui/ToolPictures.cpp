/*
 * Draws the reference pictures in code: ToolPicture maps a name to one of four painters, each of
 * which builds a fixed-size paper-coloured QImage with a frame, a title, the figure and notes.
 * DrawStretched scales such a picture over a target image. The He Tu and Luo Shu are chains of
 * dots; the trigram pictures are rings of rotated three-bar figures around a taiji, placed by
 * direction tables. TClickLabel is an underlined label that emits clicked on a left release inside
 * it.
 */
#include "tools/ui/ToolPictures.h"

#include <QFont>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QtMath>
#include <vector>

#include "chart/ui/QtSurface.h"
#include "common/Constants.h"
#include "ui/Colours.h"

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }
QString U(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

const QColor kPaper(0xF4, 0xEC, 0xD8);
const QColor kInk(0x2B, 0x22, 0x1A);
const QColor kCinnabar(0xB0, 0x2A, 0x1E);

// A thick outer border 8 px in from the edge and a thin inner one 15 px in.
void frame(QPainter& p, const QRect& r) {
    p.setPen(QPen(kInk, 3));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r.adjusted(8, 8, -9, -9));
    p.setPen(QPen(kInk, 1));
    p.drawRect(r.adjusted(15, 15, -16, -16));
}

void centredText(QPainter& p, QPointF at, const QString& text, const QFont& f, const QColor& c) {
    p.setFont(f);
    p.setPen(c);
    const QFontMetricsF fm(f);
    // The box is centred on `at` with 2 px of slack on each side, so text is centred on the point
    // and not clipped.
    const QRectF box(at.x() - fm.horizontalAdvance(text) / 2 - 2, at.y() - fm.height() / 2,
                     fm.horizontalAdvance(text) + 4, fm.height());
    p.drawText(box, Qt::AlignCenter, text);
}

// ---- He Tu and Luo Shu as chains of white (odd, heaven) and black (even,
// earth) dots ---------------------------------------------------------------

constexpr double kDot = 7.5;

void chain(QPainter& p, const std::vector<QPointF>& pts, bool yang) {
    p.setPen(QPen(kInk, 1.6));
    // The connecting lines are drawn before the dots, so each dot covers the line ends.
    for (size_t i = 1; i < pts.size(); ++i) p.drawLine(pts[i - 1], pts[i]);
    p.setBrush(yang ? QColor(Qt::white) : kInk);
    for (const QPointF& c : pts) p.drawEllipse(c, kDot, kDot);
}

std::vector<QPointF> row(QPointF c, int n, double step, bool vertical) {
    std::vector<QPointF> out;
    for (int i = 0; i < n; ++i) {
        // Offsets are centred on c: with n = 5 and step 22 they are −44, −22, 0, 22, 44; with n =
        // 1 the single point is c itself.
        const double off = (i - (n - 1) / 2.0) * step;
        out.push_back(vertical ? QPointF(c.x(), c.y() + off) : QPointF(c.x() + off, c.y()));
    }
    return out;
}

// The five of the centre: a cross of white dots.
void centreFive(QPainter& p, QPointF c, double step) {
    p.setPen(QPen(kInk, 1.6));
    p.drawLine(c + QPointF(0, -step), c + QPointF(0, step));
    p.drawLine(c + QPointF(-step, 0), c + QPointF(step, 0));
    p.setBrush(Qt::white);
    for (const QPointF d : {QPointF(0, -step), QPointF(-step, 0), QPointF(0, 0), QPointF(step, 0), QPointF(0, step)})
        p.drawEllipse(c + d, kDot, kDot);
}

void paintHeTu(QPainter& p, QPointF c) {
    // Rows sit at 2.3, 3.7 and 5 steps from the centre. Inner rows lie horizontal above and below
    // and vertical left and right, so no two chains cross.
    const double s = 22;
    centreFive(p, c, s);
    // the ten of the centre, five above and five below
    chain(p, row(c + QPointF(0, -2.3 * s), 5, s, false), false);
    chain(p, row(c + QPointF(0, 2.3 * s), 5, s, false), false);
    // north 1 / 6, south 2 / 7, east 3 / 8, west 4 / 9: the inner number
    // generates, the outer completes
    chain(p, row(c + QPointF(0, 3.7 * s), 1, s, false), true);
    chain(p, row(c + QPointF(0, 5.0 * s), 6, s, false), false);
    chain(p, row(c + QPointF(0, -3.7 * s), 2, s, false), false);
    chain(p, row(c + QPointF(0, -5.0 * s), 7, s, false), true);
    chain(p, row(c + QPointF(-3.7 * s, 0), 3, s, true), true);
    chain(p, row(c + QPointF(-5.0 * s, 0), 8, s, true), false);
    chain(p, row(c + QPointF(3.7 * s, 0), 4, s, true), false);
    chain(p, row(c + QPointF(5.0 * s, 0), 9, s, true), true);
}

void paintLuoShu(QPainter& p, QPointF c) {
    const double s = 20, side = 135, corner = 125;
    centreFive(p, c, s);
    // the odd numbers on the sides: 9 south, 1 north, 3 east, 7 west
    chain(p, row(c + QPointF(0, -corner), 9, s, false), true);
    chain(p, row(c + QPointF(0, corner), 1, s, false), true);
    chain(p, row(c + QPointF(-side, 0), 3, s, true), true);
    chain(p, row(c + QPointF(side, 0), 7, s, true), true);
    // the even numbers in the corners, two rows each: 4 southeast (top left),
    // 2 southwest (top right), 8 northeast (bottom left), 6 northwest (bottom right)
    const auto pair = [&](QPointF at, int n) {
        std::vector<QPointF> pts;
        // Each count is split into two rows of n/2. The top row runs left to right and the bottom
        // row right to left, so the chain turns back on itself: for n = 4 it visits (−s/2, −s/2),
        // (s/2, −s/2), (s/2, s/2), (−s/2, s/2) around `at`.
        const int cols = n / 2;
        for (int i = 0; i < cols; ++i) pts.push_back(at + QPointF((i - (cols - 1) / 2.0) * s, -s / 2));
        for (int i = cols - 1; i >= 0; --i) pts.push_back(at + QPointF((i - (cols - 1) / 2.0) * s, s / 2));
        chain(p, pts, false);
    };
    pair(c + QPointF(-side, -corner), 4);
    pair(c + QPointF(side, -corner), 2);
    pair(c + QPointF(-side, corner), 8);
    pair(c + QPointF(side, corner), 6);
}

QImage paintHeLuo() {
    QImage img(800, 800, QImage::Format_ARGB32_Premultiplied);
    img.fill(kPaper);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    frame(p, img.rect());
    centredText(p, {400, 62}, U("河 洛 合 图"), QtSurface::MakeFont("宋体", 30, true), kCinnabar);
    centredText(p, {205, 135}, U("河图"), QtSurface::MakeFont("宋体", 20, true), kInk);
    centredText(p, {595, 135}, U("洛书"), QtSurface::MakeFont("宋体", 20, true), kInk);
    paintHeTu(p, {205, 380});
    paintLuoShu(p, {598, 380});
    p.setPen(QPen(kInk, 1));
    // A vertical rule at the middle of the 800 px image separates the two figures, which are
    // centred at x = 205 and x = 598.
    p.drawLine(400, 120, 400, 610);
    const QFont small = QtSurface::MakeFont("宋体", 13, false);
    const char* lines[] = {
        "天一生水，地六成之；地二生火，天七成之；",
        "天三生木，地八成之；地四生金，天九成之；天五生土，地十成之。",
        "戴九履一，左三右七，二四为肩，六八为足，五居中央。",
        "白圈为阳为天数，黑点为阴为地数；上南下北，左东右西。",
    };
    // The four note lines start at y = 650 and go down 30 px each, ending at y = 740, inside the
    // frame.
    double y = 650;
    for (const char* l : lines) {
        centredText(p, {400, y}, U(l), small, kInk);
        y += 30;
    }
    return img;
}

// ---- the trigram arrangements -----------------------------------------------

// Trigram by direction, clockwise from the top (south): S, SW, W, NW, N, NE, E, SE.
constexpr int kEarlier[8] = {0, 4, 5, 6, 7, 3, 2, 1};  // 乾 巽 坎 艮 坤 震 离 兑
// Index i is the direction at 45·i degrees clockwise from the top; the value indexes
// hex::kTrigrams, kNature and the number tables.
constexpr int kLater[8] = {2, 7, 1, 0, 5, 6, 3, 4};    // 离 坤 兑 乾 坎 艮 震 巽
constexpr const char* kDirections[8] = {"南", "西南", "西", "西北", "北", "东北", "东", "东南"};
constexpr const char* kNature[8] = {"天", "泽", "火", "雷", "风", "水", "山", "地"};
// Earlier-heaven numbers 乾一 … 坤八; later-heaven (Luo Shu) numbers.
constexpr int kEarlierNumber[8] = {1, 2, 3, 4, 5, 6, 7, 8};
// Indexed by trigram; the value in turn indexes kChineseDigit.
constexpr int kLaterNumber[8] = {6, 7, 9, 3, 4, 1, 8, 2};
constexpr const char* kChineseDigit[10] = {"〇", "一", "二", "三", "四", "五", "六", "七", "八", "九"};

// Line k (0 = bottom) of a trigram: yang?
bool yangLine(int trigram, int k) { return ((7 - trigram) >> (2 - k)) & 1; }

// Three bars facing the centre, the bottom line innermost.
void paintTrigram(QPainter& p, QPointF c, double angleDeg, double r0, double gap, double half, double thick,
                  int trigram, const QColor& color) {
    p.save();
    p.translate(c);
    // After the rotation, negative y points outward along the trigram's direction, so bar k lies
    // at radius r0 + k·gap.
    p.rotate(angleDeg);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    for (int k = 0; k < 3; ++k) {
        const double y = -(r0 + k * gap);
        // the bar widens outwards like the ring it lies on
        const double w = half * (r0 + k * gap) / r0;
        if (yangLine(trigram, k)) {
            p.drawRect(QRectF(-w, y - thick / 2, 2 * w, thick));
        } else {
            // A yin line is split by a gap of 2g at its centre: the left half runs from −w to −g
            // and the right from g to w.
            const double g = w * 0.22;
            p.drawRect(QRectF(-w, y - thick / 2, w - g, thick));
            p.drawRect(QRectF(g, y - thick / 2, w - g, thick));
        }
    }
    p.restore();
}

void paintTaiji(QPainter& p, QPointF c, double r) {
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(c, r, r);
    p.setBrush(kInk);
    // Qt measures angles in sixteenths of a degree counter-clockwise from 3 o'clock, so this pie
    // spans from the bottom through the right to the top, inking the right half.
    p.drawPie(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), -90 * 16, 180 * 16);
    p.setBrush(Qt::white);
    p.drawEllipse(c + QPointF(0, r / 2), r / 2, r / 2);
    p.setBrush(kInk);
    p.drawEllipse(c + QPointF(0, -r / 2), r / 2, r / 2);
    // The small eyes take the opposite colour of the half-circle they sit in.
    p.drawEllipse(c + QPointF(0, r / 2), r / 7, r / 7);
    p.setBrush(Qt::white);
    p.drawEllipse(c + QPointF(0, -r / 2), r / 7, r / 7);
    p.setPen(QPen(kInk, 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, r, r);
}

QPointF polar(QPointF c, double r, double angleDeg) {
    const double a = qDegreesToRadians(angleDeg);
    // Zero degrees points up and angles turn clockwise on screen (y grows downward): 90° lands to
    // the right of c, which is where kDirections puts west.
    return c + QPointF(r * std::sin(a), -r * std::cos(a));
}

// One ring of eight trigrams with name labels outside it.
void paintRing(QPainter& p, QPointF c, const int (&order)[8], bool later, double r0, double scale,
               const QColor& bars) {
    const QFont name = QtSurface::MakeFont("宋体", 19 * scale, true);
    const QFont note = QtSurface::MakeFont("宋体", 12 * scale, false);
    for (int i = 0; i < 8; ++i) {
        const int t = order[i];
        const double a = 45.0 * i;
        paintTrigram(p, c, a, r0, 17 * scale, 30 * scale, 10 * scale, t, bars);
        // Name labels sit 72·scale beyond the innermost bar, outside the bars.
        const QPointF at = polar(c, r0 + 72 * scale, a);
        centredText(p, at, U(hex::kTrigrams[t]), name, kCinnabar);
        const int number = later ? kLaterNumber[t] : kEarlierNumber[t];
        const QString sub = U(kNature[t]) + QStringLiteral("·") + U(kChineseDigit[number]);
        // The note goes on the side away from the bars.
        const bool upper = at.y() < c.y() - 1;
        centredText(p, at + QPointF(0, (upper ? -22 : 24) * scale), sub, note, kInk);
    }
}

void paintDirections(QPainter& p, QPointF c, double r, double scale) {
    const QFont f = QtSurface::MakeFont("宋体", 12 * scale, false);
    for (int i = 0; i < 8; ++i) centredText(p, polar(c, r, 45.0 * i), U(kDirections[i]), f, QColor(0x55, 0x4a, 0x3a));
}

QImage paintArrangement(bool later) {
    QImage img(720, 720, QImage::Format_ARGB32_Premultiplied);
    img.fill(kPaper);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    frame(p, img.rect());
    const QPointF c(360, 380);
    centredText(p, {360, 58}, later ? U("文王后天八卦图") : U("伏羲先天八卦图"),
                QtSurface::MakeFont("宋体", 26, true), kCinnabar);
    p.setPen(QPen(kInk, 1));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, 215, 215);
    paintTaiji(p, c, 62);
    // The arrangement picture uses one ring at radius 100 inside a circle of radius 215, with the
    // direction names at 245.
    paintRing(p, c, later ? kLater : kEarlier, later, 100, 1.0, kInk);
    paintDirections(p, c, 245, 1.0);
    const QFont small = QtSurface::MakeFont("宋体", 12, false);
    centredText(p, {360, 670},
                later ? U("帝出乎震，齐乎巽，相见乎离，致役乎坤，说言乎兑，战乎乾，劳乎坎，成言乎艮。")
                      : U("天地定位，山泽通气，雷风相薄，水火不相射，八卦相错。"),
                small, kInk);
    return img;
}

QImage paintBaGua() {
    QImage img(760, 760, QImage::Format_ARGB32_Premultiplied);
    img.fill(kPaper);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    frame(p, img.rect());
    const QPointF c(380, 398);
    centredText(p, {380, 46}, U("先天-后天八卦合图"), QtSurface::MakeFont("宋体", 22, true), kCinnabar);
    p.setPen(QPen(kInk, 1));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, 172, 172);
    p.drawEllipse(c, 290, 290);
    paintTaiji(p, c, 46);
    // inner ring: the earlier heaven; outer ring: the later heaven
    paintRing(p, c, kEarlier, false, 70, 0.72, kInk);
    paintRing(p, c, kLater, true, 192, 0.88, kCinnabar.darker(130));
    paintDirections(p, c, 316, 1.0);
    const QFont small = QtSurface::MakeFont("宋体", 12, false);
    centredText(p, {380, 738}, U("内圈为伏羲先天八卦，外圈为文王后天八卦；上南下北，左东右西。"), small, kInk);
    return img;
}

}  // namespace

namespace tools {

QImage ToolPicture(const QString& name) {
    if (name == QLatin1String("heluo")) return paintHeLuo();
    if (name == QLatin1String("XianGua")) return paintArrangement(false);
    if (name == QLatin1String("HouGua")) return paintArrangement(true);
    if (name == QLatin1String("BaGua")) return paintBaGua();
    // An unknown name gives a null QImage.
    return {};
}

void DrawStretched(QImage& target, const QImage& picture) {
    QPainter p(&target);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The whole picture is scaled to the target's full size, aspect ratio not kept, with smooth
    // filtering.
    p.drawImage(QRectF(0, 0, target.width(), target.height()), picture);
}

}  // namespace tools

TClickLabel::TClickLabel(const QString& text, const QColor& color, QWidget* parent) : QLabel(text, parent) {
    setCursor(Qt::PointingHandCursor);
    QFont f = font();
    f.setPointSize(14);
    f.setBold(true);
    f.setUnderline(true);
    setFont(f);
    hex::SetTextColour(this, color);
}

void TClickLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    // clicked is emitted only for a left-button release inside the label, so a press dragged off
    // the label does nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
}
