#include "ui/Widgets.h"

#include <QButtonGroup>
#include <QDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "common/TextUtil.h"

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

}  // namespace hex
