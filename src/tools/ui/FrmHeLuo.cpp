/*
 * Shows one of three pictures in a fixed label. The combined diagram is a stored picture stretched
 * onto a white canvas. He Tu and Luo Shu are drawn on an off-screen QtSurface using geometry
 * measured on that same surface. shownPicture_ records which picture is up so a resize can repaint
 * it, and every picture goes through present, which keeps the copy that Image() returns.
 */
#include "tools/ui/FrmHeLuo.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

#include "chart/ui/QtSurface.h"
#include "tools/ui/ToolPictures.h"
#include "ui/UiFont.h"
#include "ui/WindowPlacement.h"

namespace {
QString U(const char* s) { return QString::fromUtf8(s); }
}  // namespace

TFrmHeLuo::TFrmHeLuo(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FrmHeLuo"));
    setWindowTitle(U("河图与洛书"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    img1 = new QLabel(this);
    img1->setObjectName(QStringLiteral("img1"));
    img1->setFixedSize(600, 600);
    MUiFont::MarkFontless(img1);
    Label3 = new TClickLabel(U("河洛合图"), QColor(0, 0, 255), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label1 = new TClickLabel(U("河图"), QColor(128, 128, 0), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2 = new TClickLabel(U("洛书"), QColor(0, 128, 0), this);
    Label2->setObjectName(QStringLiteral("Label2"));

    auto* links = new QHBoxLayout;
    links->addStretch(1);
    links->addWidget(Label3);
    links->addSpacing(30);
    links->addWidget(Label1);
    links->addSpacing(30);
    links->addWidget(Label2);
    links->addStretch(1);
    auto* v = new QVBoxLayout(this);
    v->setSizeConstraint(QLayout::SetFixedSize);
    v->addWidget(img1);
    v->addLayout(links);

    connect(Label3, &TClickLabel::clicked, this, &TFrmHeLuo::Label3Click);
    connect(Label1, &TClickLabel::clicked, this, &TFrmHeLuo::Label1Click);
    connect(Label2, &TClickLabel::clicked, this, &TFrmHeLuo::Label2Click);

    // surface_ must exist before the first show, because showEvent and drawDiagram dereference it
    // without a null check.
    prepareCanvas();
    Label3Click();
}

void TFrmHeLuo::prepareCanvas() {
    const QSize size = img1->size();
    // Reuses the current surface when its size already matches the label, so the geometry is
    // measured only once per size.
    if (surface_ && surface_->CanvasWidth() == size.width() && surface_->CanvasHeight() == size.height()) return;
    surface_ = std::make_unique<QtSurface>(size.width(), size.height());
    // geometry_ is replaced only when Attach succeeds. Otherwise it keeps its earlier value, which
    // is the default-constructed one on the first call.
    if (surface_->Attach()) {
        geometry_ = tools::MeasureHeLuo(*surface_);
        surface_->ReleaseObjects();
    }
}

void TFrmHeLuo::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Grown with a large interface font the diagram may be taller than the screen.
    hex::ShrinkPictureToScreen(this, img1);
    // Rebuilds the surface and repaints only when shrinking left the label a different size from
    // the canvas.
    if (surface_->CanvasWidth() != img1->width() || surface_->CanvasHeight() != img1->height()) {
        prepareCanvas();
        redraw();
    }
}

void TFrmHeLuo::redraw() {
    if (shownPicture_ == 1)
        Label1Click();
    else if (shownPicture_ == 2)
        Label2Click();
    else
        Label3Click();
}

TFrmHeLuo::~TFrmHeLuo() = default;

QImage TFrmHeLuo::Image() const { return shown_; }

void TFrmHeLuo::present(const QImage& image) {
    shown_ = image;
    img1->setPixmap(QPixmap::fromImage(shown_));
}

void TFrmHeLuo::Label3Click() {
    // Paints into a new white canvas of the label's current size rather than onto surface_.
    QImage canvas(img1->size(), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    tools::DrawStretched(canvas, tools::ToolPicture(QStringLiteral("heluo")));
    shownPicture_ = 0;
    present(canvas);
}

void TFrmHeLuo::drawDiagram(const char* title, void (*draw)(MImagePlus&, const tools::HeLuoGeometry&)) {
    // If Attach fails, the screen stays unchanged even though the caller has already set
    // shownPicture_.
    if (!surface_->Attach()) return;
    // Each diagram starts from a cleared, titled canvas, and the image is read only after
    // ReleaseObjects.
    tools::ClearHeLuo(*surface_, geometry_, title);
    draw(*surface_, geometry_);
    surface_->ReleaseObjects();
    present(surface_->Image());
}

void TFrmHeLuo::Label1Click() {
    // Set before drawing so that redraw repeats this diagram after a resize.
    shownPicture_ = 1;
    drawDiagram("河图", tools::DrawHeTu);
}

void TFrmHeLuo::Label2Click() {
    shownPicture_ = 2;
    drawDiagram("洛书", tools::DrawLuoShu);
}
