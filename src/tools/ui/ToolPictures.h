#pragma once
// The pictures of the reference windows, painted by the program itself: the
// combined He Tu and Luo Shu ("heluo") and the trigram arrangements of Fu Xi
// ("XianGua"), of King Wen ("HouGua") and both together ("BaGua"). Each is
// painted at its own size; the windows stretch it over their image.
#include <QImage>
#include <QLabel>
#include <QString>

class QMouseEvent;

namespace tools {

// The picture of that name; a null image for an unknown name.
QImage ToolPicture(const QString& name);
// Paints `picture` stretched over the whole of `target`.
void DrawStretched(QImage& target, const QImage& picture);

}  // namespace tools

// A label that acts as a link: hand cursor, bold underlined 14 pt in its colour.
class TClickLabel : public QLabel {
    Q_OBJECT
public:
    TClickLabel(const QString& text, const QColor& color, QWidget* parent);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};
