#pragma once
// The chart picture of the main window's picture tab: a scroll area holding
// the image the chart engine painted, redrawn on each zoom step. Mouse presses
// on the image are passed on in image pixels.
#include <QImage>
#include <QScrollArea>
#include <functional>

class QLabel;
class QtSurface;

class PictureWidget : public QScrollArea {
    Q_OBJECT
public:
    explicit PictureWidget(QWidget* parent = nullptr);

    // The surface whose canvas is shown; not owned.
    void SetSurface(QtSurface* surface);
    QtSurface* Surface() const { return surface_; }
    // Called with +1 / -1 by ZoomBy: changes the picture font size and redraws
    // the picture; answers whether the size changed.
    void SetZoomHandler(std::function<bool(int)> handler) { zoomHandler_ = std::move(handler); }
    // Called with the image pixel of every left press (after imagePressed);
    // when it answers true the picture was redrawn and is shown again.
    void SetClickHandler(std::function<bool(int, int)> handler) { clickHandler_ = std::move(handler); }
    QLabel* ImageLabel() const { return label_; }
    // Tells the image the label shows from any later one (whoever set it).
    qint64 ImageKey() const;
    // The label shows the image Refresh put there last (not one set by others).
    bool ShowsSurface() const { return ImageKey() == ownKey_; }
    // Moves the picture's top-left to `topLeft` (viewport pixels), as far as
    // it stays in view: a picture larger than the box covers it, scrolled by
    // its scroll bars, a smaller one stays inside it.
    void MoveImage(QPoint topLeft);

public slots:
    // Shows the surface's canvas as it stands.
    void Refresh();
    // One zoom step through the handler, then shows the new picture.
    bool ZoomBy(int step);

signals:
    void imagePressed(int x, int y, Qt::MouseButton button);
    // While a button is held: the mouse at (x, y) in image pixels.
    void imageMoved(int x, int y, Qt::MouseButtons buttons);
    void imageReleased(int x, int y, Qt::MouseButton button);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QImage CopyOfSurface();

    QLabel* label_;
    QtSurface* surface_ = nullptr;
    QImage spare_;
    qint64 ownKey_ = -1;
    std::function<bool(int)> zoomHandler_;
    std::function<bool(int, int)> clickHandler_;
};
