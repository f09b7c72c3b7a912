/*
 * Asks for the category a new case is saved under, out of the names given to the constructor. The
 * combo can be typed into, but BtnokClick takes the text only when, trimmed of control and space
 * characters at both ends, it matches one of those names. Otherwise it shows an error and keeps
 * the dialog open. On accept, ClassName holds the trimmed name.
 */
#include "records/ui/FrmFenLei.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/MessageBox.h"
#include "ui/Colours.h"

namespace {
QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// Characters with codes up to 32 go at both ends, as the typed name is taken.
QString trimControl(const QString& s) {
    // a moves in from the front and b from the back; e.g. "\t家宅 " gives a=1, b=3 and returns "家宅".
    // An all-blank string ends with a == b and returns an empty string.
    qsizetype a = 0, b = s.size();
    while (a < b && s[a].unicode() <= 32) ++a;
    while (b > a && s[b - 1].unicode() <= 32) --b;
    return s.mid(a, b - a);
}
}  // namespace

TFrmFenLei::TFrmFenLei(const QStringList& classes, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FrmFenLei"));
    setWindowTitle(U("分类保存"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto* box = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(U("保存类别"), this));
    CboFenLei = new QComboBox(this);
    CboFenLei->setObjectName(QStringLiteral("CboFenLei"));
    CboFenLei->setEditable(true);
    // Typed text is never added to the list, so findText below only sees the names passed in.
    CboFenLei->setInsertPolicy(QComboBox::NoInsert);
    CboFenLei->lineEdit()->setMaxLength(13);
    CboFenLei->setMaxVisibleItems(16);
    CboFenLei->setMinimumWidth(240);
    hex::SetTextColour(CboFenLei, Qt::blue);
    CboFenLei->addItems(classes);
    row->addWidget(CboFenLei, 1);
    box->addLayout(row);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    Btnok = new QPushButton(U("确定"), this);
    Btnok->setObjectName(QStringLiteral("Btnok"));
    Btnok->setDefault(true);
    Btnno = new QPushButton(U("取消"), this);
    Btnno->setObjectName(QStringLiteral("Btnno"));
    buttons->addWidget(Btnok);
    buttons->addWidget(Btnno);
    box->addLayout(buttons);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    connect(Btnok, &QPushButton::clicked, this, &TFrmFenLei::BtnokClick);
    connect(Btnno, &QPushButton::clicked, this, &QDialog::reject);
}

void TFrmFenLei::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // With names but no current entry the box would show nothing; the first name is chosen so OK
    // works without typing.
    if (CboFenLei->count() > 0 && CboFenLei->currentIndex() < 0) CboFenLei->setCurrentIndex(0);
}

void TFrmFenLei::BtnokClick() {
    const QString typed = trimControl(CboFenLei->currentText());
    // An empty entry and a name not in the list get the same message, which sends new categories
    // to the edit-category window.
    if (typed.isEmpty() || CboFenLei->findText(typed, Qt::MatchExactly) < 0) {
        hex::ShowMessageBox(this,
                            U("请输入已经存在的类别名！如果要增加一个新的类别，请到案例列表上按鼠标右键-编辑类别！"),
                            U("错误"), QMessageBox::Critical);
        CboFenLei->setFocus();
        return;
    }
    // The trimmed text is stored, not the combo's own text, so blanks typed around a valid name do
    // not reach the caller.
    ClassName = typed;
    accept();
}
