#include "chart/ui/PictureWidget.h"

#include <QColorSpace>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QScrollBar>
#include <algorithm>
#include <cstring>

#include "chart/ui/QtSurface.h"

PictureWidget::PictureWidget(QWidget* parent) : QScrollArea(parent), label_(new QLabel) {
    setBackgroundRole(QPalette::Base);
    label_->setObjectName(QStringLiteral("PictureImage"));
    label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label_->installEventFilter(this);
    setWidget(label_);
    setWidgetResizable(false);
}

void PictureWidget::SetSurface(QtSurface* surface) {
    surface_ = surface;
    if (surface_) surface_->SetDevicePixelRatio(devicePixelRatioF());
    Refresh();
}

void PictureWidget::Refresh() {
    if (!surface_) return;
    // A label of fixed size takes a new picture without asking its box for
    // a new layout, which would paint the whole box, scroll bars and frame
    // with all behind them, for a picture of the same size; a new size still
    // resizes it, and the box follows.
    label_->setFixedSize(surface_->CanvasWidth(), surface_->CanvasHeight());
    // A deep copy, since the surface goes on painting into its image; the
    // pixmap takes that copy over as it is (no second copy to another format).
    // The picture shown until now (a view of its pixels, not a copy) becomes
    // the spare for the next one once the label lets go of it.
    QImage shownBefore = label_->pixmap().toImage();
    label_->setPixmap(QPixmap::fromImage(CopyOfSurface(), Qt::NoFormatConversion));
    spare_ = std::move(shownBefore);
    ownKey_ = ImageKey();
}

QImage PictureWidget::CopyOfSurface() {
    const QImage& image = surface_->Image();
    QImage copy = std::move(spare_);
    spare_ = QImage();
    // A fresh copy of a picture of some megabytes came from memory new to
    // the process every time, each page of it a fault, a good part of showing
    // a cast; the pixels of the picture before last are written over instead,
    // but only while nothing else holds them.
    if (!copy.isDetached() || copy.size() != image.size() || copy.format() != image.format() ||
        copy.bytesPerLine() != image.bytesPerLine() || copy.devicePixelRatio() != image.devicePixelRatio() ||
        copy.colorSpace() != image.colorSpace() || copy.colorTable() != image.colorTable() ||
        !image.textKeys().isEmpty() || !copy.textKeys().isEmpty())
        return image.copy();
    std::memcpy(copy.bits(), image.constBits(), static_cast<size_t>(image.sizeInBytes()));
    copy.setDotsPerMeterX(image.dotsPerMeterX());
    copy.setDotsPerMeterY(image.dotsPerMeterY());
    copy.setOffset(image.offset());
    return copy;
}

qint64 PictureWidget::ImageKey() const { return label_->pixmap().cacheKey(); }

void PictureWidget::MoveImage(QPoint topLeft) {
    const QSize view = viewport()->size();
    const QSize image = label_->size();
    const auto place = [](int at, int viewSide, int imageSide, QScrollBar* bar) {
        if (imageSide <= viewSide) return std::clamp(at, 0, viewSide - imageSide);
        // The scroll bar follows, so both ways of moving the picture agree.
        bar->setValue(std::clamp(-at, bar->minimum(), bar->maximum()));
        return -bar->value();
    };
    const int x = place(topLeft.x(), view.width(), image.width(), horizontalScrollBar());
    const int y = place(topLeft.y(), view.height(), image.height(), verticalScrollBar());
    label_->move(x, y);
}

bool PictureWidget::ZoomBy(int step) {
    if (!zoomHandler_ || !zoomHandler_(step)) return false;
    Refresh();
    return true;
}

bool PictureWidget::eventFilter(QObject* watched, QEvent* event) {
    if (watched != label_) return QScrollArea::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            const auto* me = static_cast<QMouseEvent*>(event);
            const QPoint p = me->position().toPoint();
            emit imagePressed(p.x(), p.y(), me->button());
            if (me->button() == Qt::LeftButton && clickHandler_ && clickHandler_(p.x(), p.y())) Refresh();
            return true;
        }
        case QEvent::MouseMove: {
            const auto* me = static_cast<QMouseEvent*>(event);
            const QPoint p = me->position().toPoint();
            emit imageMoved(p.x(), p.y(), me->buttons());
            return true;
        }
        case QEvent::MouseButtonRelease: {
            const auto* me = static_cast<QMouseEvent*>(event);
            const QPoint p = me->position().toPoint();
            emit imageReleased(p.x(), p.y(), me->button());
            return true;
        }
        default:
            return QScrollArea::eventFilter(watched, event);
    }
}
