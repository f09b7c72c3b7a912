#include "ui/Widgets.h"

#include <QButtonGroup>
#include <QDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QEvent>
#include <QVBoxLayout>
#include <algorithm>

#include "common/TextUtil.h"
#include "ui/WindowPlacement.h"

namespace hex {

namespace {
QString U(const char* s) { return QString::fromUtf8(s); }
}  // namespace

QValidator::State DisplayWidthValidator::validate(QString& input, int& pos) const {
    // Too wide after a paste (or a key at the limit): what was just put in,
    // before the cursor, is cut from its end until the text fits, whole
    // characters only, so a paste keeps what fits instead of nothing.
    int width = displayWidth(input.toStdString());
    while (width > maxWidth_ && pos > 0) {
        const int n = pos >= 2 && input[pos - 1].isLowSurrogate() && input[pos - 2].isHighSurrogate() ? 2 : 1;
        width -= displayWidth(input.mid(pos - n, n).toStdString());
        input.remove(pos - n, n);
        pos -= n;
    }
    return width > maxWidth_ ? Invalid : Acceptable;
}

QGroupBox* RadioGroup(QWidget* parent, const char* name, const char* title,
                      std::initializer_list<const char*> captions, QButtonGroup*& group) {
    auto* box = new QGroupBox(U(title), parent);
    box->setObjectName(QString::fromLatin1(name));
    group = new QButtonGroup(box);
    auto* v = new QVBoxLayout(box);
    int id = 0;
    for (const char* c : captions) {
        auto* r = new QRadioButton(U(c), box);
        r->setObjectName(QString::fromLatin1(name) + QString::number(id));
        group->addButton(r, id++);
        v->addWidget(r);
    }
    return box;
}

void CheckRadio(QButtonGroup* group, int id) {
    QAbstractButton* b = group->button(id);
    if (!b) b = group->buttons().value(0);
    if (b) b->setChecked(true);
}

QLineEdit* LabelledEdit(QWidget* parent, const char* name, const char* caption, QBoxLayout* layout) {
    auto* label = new QLabel(U(caption), parent);
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    label->setBuddy(edit);
    layout->addWidget(label);
    layout->addWidget(edit);
    return edit;
}

void AddButtonRow(QDialog* dialog, const char* okCaption, QPushButton*& ok, QPushButton*& cancel,
                  QBoxLayout* layout, QWidget* leading) {
    ok = new QPushButton(U(okCaption), dialog);
    ok->setObjectName(QStringLiteral("BitBtn1"));
    ok->setDefault(true);
    cancel = new QPushButton(U("返回"), dialog);
    cancel->setObjectName(QStringLiteral("BitBtn2"));
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    if (leading) buttons->addWidget(leading);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
}

namespace {

// Asks for the whole body, and settles for less only where the screen has
// no room for it: where it has, the window is as before, never smaller than
// its controls need.
class BodyScrollArea : public QScrollArea {
public:
    explicit BodyScrollArea(QWidget* parent) : QScrollArea(parent) {
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        // A window larger than a body of fixed size (a larger interface font
        // scales the window's size too) shows the body in its middle, not in
        // a corner of the empty window.
        setAlignment(Qt::AlignCenter);
        // The window's own background (a skin's among them) shows through.
        viewport()->setAutoFillBackground(false);
    }
    void setBody(QWidget* body) {
        setWidget(body);
        body->setAutoFillBackground(false);
        body->installEventFilter(this);
    }
    QSize sizeHint() const override {
        const QWidget* body = widget();
        return body ? body->sizeHint().expandedTo(body->minimumSize()) : QScrollArea::sizeHint();
    }
    QSize minimumSizeHint() const override { return sizeHint().boundedTo(RoomOnScreen(window())); }

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override {
        // The body's layout sets its limits when it is laid out (again after
        // a change of font): the window follows them.
        if (obj == widget() && ev->type() == QEvent::LayoutRequest) {
            const QSize most = widget()->maximumSize();
            setMaximumSize(std::min(most.width(), QWIDGETSIZE_MAX), std::min(most.height(), QWIDGETSIZE_MAX));
            updateGeometry();
        }
        return QScrollArea::eventFilter(obj, ev);
    }
};

}  // namespace

QWidget* ScrollingBody(QWidget* window) {
    auto* frame = new QVBoxLayout(window);
    frame->setContentsMargins(0, 0, 0, 0);
    auto* area = new BodyScrollArea(window);
    area->setObjectName(QStringLiteral("ScrollingBody"));
    area->setProperty(kMinimumFollowsRoom, true);
    auto* body = new QWidget(area);
    area->setBody(body);
    frame->addWidget(area);
    return body;
}

}  // namespace hex
