/*
 * Builds the "其它起卦法" dialog: two lists of the eight trigrams, the moving-line boxes and a pair of
 * buttons. On OK, TrigramPairLines turns the two current rows and the ticked moving lines into
 * MainLines and ChangedLines. Only when that call succeeds does the dialog set Accepted and close.
 * The caller reads the result fields after exec() returns.
 */
#include "casting/ui/FrmGuaOther.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "casting/CastRules.h"

namespace {

// The length is passed explicitly because a string_view need not end in a null byte.
QString U(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

QListWidget* trigramList(QWidget* parent, const char* name) {
    auto* list = new QListWidget(parent);
    list->setObjectName(QString::fromLatin1(name));
    // Row t holds trigram t, so the current row is passed unchanged to TrigramPairLines as the
    // trigram index.
    for (int t = 0; t < 8; ++t) list->addItem(U(casting::TrigramListItem(t)));
    // Both lists start on row 0, so currentRow() names a trigram even if the user never clicks.
    list->setCurrentRow(0);
    // Leaves room for all eight rows at about 22 pixels each.
    list->setMinimumHeight(8 * 22);
    return list;
}

}  // namespace

TFrmGuaOther::TFrmGuaOther(QWidget* parent) : MethodDialog(casting::kCastOther, parent) {
    setObjectName(QStringLiteral("TFrmGuaOther"));
    setWindowTitle(U("其它起卦法"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    ListBox1 = trigramList(this, "ListBox1");
    ListBox2 = trigramList(this, "ListBox2");
    Moving.Build(this);
    Btnok = new QPushButton(U("布卦"), this);
    Btnok->setObjectName(QStringLiteral("Btnok"));
    Btnok->setDefault(true);
    Btncan = new QPushButton(U("返回"), this);
    Btncan->setObjectName(QStringLiteral("Btncan"));
    // With auto-default off, Enter keeps going to Btnok while focus is on this button.
    Btncan->setAutoDefault(false);

    auto* upper = new QVBoxLayout;
    upper->addWidget(new QLabel(U("上卦"), this));
    upper->addWidget(ListBox1);
    auto* lower = new QVBoxLayout;
    lower->addWidget(new QLabel(U("下卦"), this));
    lower->addWidget(ListBox2);
    auto* lists = new QHBoxLayout;
    lists->addLayout(upper);
    lists->addLayout(lower);
    lists->addWidget(Moving.Group);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ChkDefault);
    buttons->addStretch(1);
    buttons->addWidget(Btnok);
    buttons->addWidget(Btncan);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(lists);
    layout->addLayout(buttons);

    connect(Btnok, &QPushButton::clicked, this, &TFrmGuaOther::BtnokClick);
    connect(Btncan, &QPushButton::clicked, this, &QDialog::reject);
}

TFrmGuaOther::~TFrmGuaOther() = default;

void TFrmGuaOther::BtnokClick() {
    // When the lines cannot be built, the dialog simply stays open and Accepted stays false; no
    // message is shown here.
    if (!casting::TrigramPairLines(ListBox1->currentRow(), ListBox2->currentRow(), Moving.Ticked(), MainLines,
                                   ChangedLines))
        return;
    // Accepted is set before accept() so it already reads true once exec() returns.
    Accepted = true;
    accept();
}
