/*
 * Builds the name casting dialog: a grid whose first row holds fixed captions and whose other
 * cells are selectable, beside six moving-line check boxes built through MovingLineBoxes. On "布卦"
 * the current cell's column and row and the bitmask of ticked boxes go to casting::NameGridLines,
 * which fills MainLines and ChangedLines or gives an error text; only success accepts the dialog.
 * Cell sizes are recomputed on every resize and show, so the grid fills its viewport with its
 * scroll bars turned off.
 */
#include "casting/ui/FrmGName.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "casting/CastRules.h"
#include "ui/MessageBox.h"

namespace {

// Uses the view's explicit length, so the text need not end in a null character.
QString U(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

}  // namespace

void MovingLineBoxes::Build(QWidget* parent) {
    // Indexed by line number from the bottom; the loop adds the boxes top line first but keeps
    // index k for the slot and object name, so Chk[0] is always "初爻".
    static constexpr std::array<const char*, 6> kCaptions = {"初爻", "二爻", "三爻", "四爻", "五爻", "上爻"};
    Group = new QGroupBox(U("动爻"), parent);
    Group->setObjectName(QStringLiteral("GrpMoving"));
    auto* layout = new QVBoxLayout(Group);
    // Top line first, as the lines stand in a chart.
    for (int k = 5; k >= 0; --k) {
        auto* box = new QCheckBox(U(kCaptions[static_cast<size_t>(k)]), Group);
        box->setObjectName(QStringLiteral("Chk%1").arg(k));
        Chk[static_cast<size_t>(k)] = box;
        layout->addWidget(box);
    }
}

// Example: ticking "初爻" and "四爻" (Chk0 and Chk3) gives 1 | 8 = 9. Build must have run first, since
// Chk holds null pointers until then.
unsigned MovingLineBoxes::Ticked() const {
    unsigned bits = 0;
    for (int k = 0; k < 6; ++k)
        if (Chk[static_cast<size_t>(k)]->isChecked()) bits |= 1u << k;
    return bits;
}

TFrmGName::TFrmGName(QWidget* parent) : MethodDialog(casting::kCastName, parent) {
    setObjectName(QStringLiteral("TFrmGName"));
    setWindowTitle(U("卦名起卦法"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    GridGua = new QTableWidget(casting::kNameGridRows, casting::kNameGridColumns, this);
    GridGua->setObjectName(QStringLiteral("GridGua"));
    GridGua->horizontalHeader()->hide();
    GridGua->verticalHeader()->hide();
    GridGua->setSelectionMode(QAbstractItemView::SingleSelection);
    GridGua->setSelectionBehavior(QAbstractItemView::SelectItems);
    GridGua->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GridGua->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    GridGua->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    GridGua->setMinimumSize(8 * 84, 9 * 26);
    // The heading row in the colours of a button face, text and face together.
    const QColor fixedColour = palette().color(QPalette::Button);
    const QColor fixedText = palette().color(QPalette::ButtonText);
    for (int c = 0; c < casting::kNameGridColumns; ++c) {
        for (int r = 0; r < casting::kNameGridRows; ++r) {
            auto* item = new QTableWidgetItem(U(casting::NameGridText(c, r)));
            if (r == 0) {
                // Heading cells are enabled but not selectable; the handler below also moves the
                // current cell off row 0.
                item->setFlags(Qt::ItemIsEnabled);
                item->setBackground(fixedColour);
                item->setForeground(fixedText);
            } else {
                item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            }
            GridGua->setItem(r, c, item);
        }
    }
    // Starts on the first selectable cell, so a cell is chosen before the user clicks anything.
    GridGua->setCurrentCell(1, 0);
    // The palace captions are a fixed row: a click there keeps the hexagram chosen before.
    connect(GridGua, &QTableWidget::currentCellChanged, this, [this](int row, int column, int oldRow, int oldColumn) {
        // Example: going from (3, 2) to (0, 5) returns to (3, 2); when the previous row was not
        // above 0 (none, or the heading row), row 1 of the clicked column is taken instead.
        if (row == 0) GridGua->setCurrentCell(oldRow > 0 ? oldRow : 1, oldRow > 0 ? oldColumn : column);
    });

    Moving.Build(this);
    Btnok = new QPushButton(U("布卦"), this);
    Btnok->setObjectName(QStringLiteral("Btnok"));
    Btnok->setDefault(true);
    Btncan = new QPushButton(U("返回"), this);
    Btncan->setObjectName(QStringLiteral("Btncan"));
    Btncan->setAutoDefault(false);

    auto* side = new QVBoxLayout;
    side->addWidget(Moving.Group);
    side->addStretch(1);
    side->addWidget(ChkDefault, 0, Qt::AlignLeft);
    side->addWidget(Btnok);
    side->addWidget(Btncan);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(GridGua, 1);
    layout->addLayout(side);

    connect(Btnok, &QPushButton::clicked, this, &TFrmGName::BtnokClick);
    connect(Btncan, &QPushButton::clicked, this, &QDialog::reject);
}

TFrmGName::~TFrmGName() = default;

void TFrmGName::fitCells() {
    const QSize client = GridGua->viewport()->size();
    for (int c = 0; c < casting::kNameGridColumns; ++c)
        GridGua->setColumnWidth(c, std::max(client.width() / casting::kNameGridColumns - 3, 10));
    for (int r = 0; r < casting::kNameGridRows; ++r)
        GridGua->setRowHeight(r, std::max(client.height() / casting::kNameGridRows - 3, 10));
}

void TFrmGName::resizeEvent(QResizeEvent* event) {
    MethodDialog::resizeEvent(event);
    // Refits on resize and again on show, as the viewport has its final size only once the dialog
    // is laid out.
    fitCells();
}

void TFrmGName::showEvent(QShowEvent* event) {
    MethodDialog::showEvent(event);
    fitCells();
}

void TFrmGName::BtnokClick() {
    std::string error;
    // On false the error is shown, focus returns to the grid and the dialog stays open with the
    // lines unchanged.
    if (!casting::NameGridLines(GridGua->currentColumn(), GridGua->currentRow(), Moving.Ticked(), MainLines,
                                ChangedLines, error)) {
        hex::ShowPlainMessage(this, U(error));
        GridGua->setFocus();
        return;
    }
    accept();
}
