#include "casting/ui/FrmRandomGua.h"

#include <QCheckBox>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "casting/CastRules.h"
#include "ui/WindowPlacement.h"

TFrmRandomGua::TFrmRandomGua(QWidget* parent) : MethodDialog(casting::kCastRandom, parent) {
    setObjectName(QStringLiteral("TFrmRandomGua"));
    setWindowTitle(QString::fromUtf8("随机起卦"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    BitBtn1 = new QPushButton(QString::fromUtf8("起卦"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(QString::fromUtf8("返回"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ChkDefault, 0, Qt::AlignLeft);
    layout->addLayout(buttons);

    // Two buttons alone make a window too narrow for its own title bar.
    setMinimumWidth(hex::TitleBarWidth(this));

    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

TFrmRandomGua::~TFrmRandomGua() = default;

void TFrmRandomGua::changeEvent(QEvent* event) {
    MethodDialog::changeEvent(event);
    // The interface font is applied when the window is shown: the title bar
    // then needs the room of the new font.
    if (event->type() == QEvent::FontChange) setMinimumWidth(hex::TitleBarWidth(this));
}
