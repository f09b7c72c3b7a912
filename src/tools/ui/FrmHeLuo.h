#pragma once
// "河图与洛书": the two number diagrams drawn from their geometry, and the
// combined picture the window opens on.
#include <QDialog>
#include <QImage>
#include <memory>

#include "tools/HeLuo.h"

class QLabel;
class QtSurface;
class TClickLabel;

class TFrmHeLuo : public QDialog {
    Q_OBJECT
public:
    explicit TFrmHeLuo(QWidget* parent = nullptr);
    ~TFrmHeLuo() override;

    QLabel* img1 = nullptr;          // 600 × 600
    TClickLabel* Label3 = nullptr;   // "河洛合图"
    TClickLabel* Label1 = nullptr;   // "河图"
    TClickLabel* Label2 = nullptr;   // "洛书"

    // The image as shown.
    QImage Image() const;
    const tools::HeLuoGeometry& Geometry() const { return geometry_; }

public slots:
    void Label3Click();
    void Label1Click();
    void Label2Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // A canvas of the image's size and the geometry measured on it; the
    // interface font scaling may have resized the image before the first show.
    void prepareCanvas();
    void redraw();

    void drawDiagram(const char* title, void (*draw)(MImagePlus&, const tools::HeLuoGeometry&));
    void present(const QImage& image);

    std::unique_ptr<QtSurface> surface_;
    tools::HeLuoGeometry geometry_;
    QImage shown_;
    int shownPicture_ = 0;  // 0 combined, 1 He Tu, 2 Luo Shu
};
