/*
 * An editor for the place table in dat/dili.ini, reached through a casting::PlaceTable the dialog
 * owns. Choosing a province reloads its city list. Choosing a city splits the city's stored value
 * into four degree and minute fields. Edit writes the four fields under the selected city. Add
 * writes them under the name in LedtShiName and asks before overwriting a city that exists. Delete
 * removes the selected city. Every change goes straight to the table; when a write is refused, the
 * user sees the table's error and the first field that fails on its own is focused.
 */
#include "casting/ui/FrmDiLi.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/AppDir.h"
#include "common/Constants.h"
#include "ui/MessageBox.h"

namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// Builds a line edit with an object name, a length limit in characters and a fixed pixel width.
QLineEdit* field(QWidget* parent, const char* name, int maxLength, int width) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setMaxLength(maxLength);
    e->setFixedWidth(width);
    return e;
}

}  // namespace

TFrmDiLi::TFrmDiLi(QWidget* parent)
    : QDialog(parent), table_(std::make_unique<casting::PlaceTable>(hex::AppPath("dat/dili.ini"))) {
    setObjectName(QStringLiteral("FrmDiLi"));
    setWindowTitle(U("经纬度设置"));

    CboSheng = new QComboBox(this);
    CboSheng->setObjectName(QStringLiteral("CboSheng"));
    CboSheng->setMaxVisibleItems(16);
    CboShi = new QComboBox(this);
    CboShi->setObjectName(QStringLiteral("CboShi"));
    CboShi->setMaxVisibleItems(16);
    CboShi->setMinimumWidth(120);
    // The degree fields hold a sign as well: a western or southern place
    // ("-122", "-33") read from the table must not lose a digit and be
    // written back wrong.
    LedtJingDu = field(this, "LedtJingDu", 4, 48);
    LedtJingFen = field(this, "LedtJingFen", 2, 36);
    LedtWeiDu = field(this, "LedtWeiDu", 3, 40);
    LedtWeiFen = field(this, "LedtWeiFen", 2, 36);
    // The name field starts with real text, not placeholder text, so Add treats "市县名" as a city
    // name unless the user replaces it.
    LedtShiName = field(this, "LedtShiName", 10, 140);
    LedtShiName->setText(U("市县名"));
    LedtShiName->setToolTip(U("新市或县名"));
    BtoEdit = new QPushButton(U("修改"), this);
    BtoEdit->setObjectName(QStringLiteral("BtoEdit"));
    BtoAdd = new QPushButton(U("增加"), this);
    BtoAdd->setObjectName(QStringLiteral("BtoAdd"));
    BtoDel = new QPushButton(U("删除"), this);
    BtoDel->setObjectName(QStringLiteral("BtoDel"));

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(U("省份"), this), 0, 0);
    grid->addWidget(CboSheng, 0, 1);
    grid->addWidget(new QLabel(U("市县"), this), 0, 2);
    grid->addWidget(CboShi, 0, 3);
    auto* lon = new QHBoxLayout;
    lon->addWidget(LedtJingDu);
    lon->addWidget(new QLabel(U("度"), this));
    lon->addWidget(LedtJingFen);
    lon->addWidget(new QLabel(U("分"), this));
    lon->addStretch();
    auto* lat = new QHBoxLayout;
    lat->addWidget(LedtWeiDu);
    lat->addWidget(new QLabel(U("度"), this));
    lat->addWidget(LedtWeiFen);
    lat->addWidget(new QLabel(U("分"), this));
    lat->addStretch();
    grid->addWidget(new QLabel(U("经度"), this), 1, 0);
    grid->addLayout(lon, 1, 1);
    grid->addWidget(new QLabel(U("纬度"), this), 1, 2);
    grid->addLayout(lat, 1, 3);
    grid->addWidget(new QLabel(U("新市或县名"), this), 2, 0);
    grid->addWidget(LedtShiName, 2, 1);
    auto* hint = new QLabel(U("东经、北纬为正，西经、南纬为负"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtoEdit);
    buttons->addWidget(BtoAdd);
    buttons->addWidget(BtoDel);
    auto* v = new QVBoxLayout(this);
    v->addLayout(grid);
    v->addWidget(hint);
    v->addLayout(buttons);

    // The loop stops before kUnknownProvince, so that entry is never offered. Each combo index is
    // therefore the province index the table receives.
    for (int p = 0; p < hex::kUnknownProvince; ++p) {
        const auto name = hex::kProvinces[static_cast<size_t>(p)];
        CboSheng->addItem(QString::fromUtf8(name.data(), static_cast<int>(name.size())));
    }
    // These connections are made after the items were added, so the first addItem's selection
    // fires nothing. setCurrentIndex(0) on an index that is already 0 emits nothing either, which
    // is why the first city list is loaded by a direct call.
    connect(CboSheng, &QComboBox::currentIndexChanged, this, &TFrmDiLi::CboShengChange);
    connect(CboShi, &QComboBox::currentIndexChanged, this, &TFrmDiLi::CboShiChange);
    connect(BtoEdit, &QPushButton::clicked, this, &TFrmDiLi::BtoEditClick);
    connect(BtoAdd, &QPushButton::clicked, this, &TFrmDiLi::BtoAddClick);
    connect(BtoDel, &QPushButton::clicked, this, &TFrmDiLi::BtoDelClick);
    CboSheng->setCurrentIndex(0);
    CboShengChange();
}

TFrmDiLi::~TFrmDiLi() = default;

void TFrmDiLi::CboShengChange() {
    // Blocking stops clear() and addItem from firing CboShiChange on a passing index; the fields
    // are then filled once, by the explicit call. A province with no cities keeps the previous
    // city's values in the fields.
    const QSignalBlocker block(CboShi);
    CboShi->clear();
    for (const auto& name : table_->CityNames(CboSheng->currentIndex())) CboShi->addItem(QString::fromStdString(name));
    if (CboShi->count() > 0) {
        CboShi->setCurrentIndex(0);
        CboShiChange();
    }
}

void TFrmDiLi::CboShiChange() {
    // With an empty city list the index is -1, and the fields are left as they are.
    if (CboShi->currentIndex() < 0) return;
    // The split parts are used in the order longitude degrees, longitude minutes, latitude
    // degrees, latitude minutes.
    const auto parts = casting::SplitPlaceValue(
        table_->CityValue(CboSheng->currentIndex(), CboShi->currentText().toStdString()));
    LedtJingDu->setText(QString::fromStdString(parts[0]));
    LedtJingFen->setText(QString::fromStdString(parts[1]));
    LedtWeiDu->setText(QString::fromStdString(parts[2]));
    LedtWeiFen->setText(QString::fromStdString(parts[3]));
}

// The table checks and writes the values in one call. Only on refusal does RefusedField work out
// which field to highlight.
bool TFrmDiLi::WriteFields(const std::string& city) {
    if (!table_->WriteCity(CboSheng->currentIndex(), city, LedtJingDu->text().toStdString(),
                           LedtJingFen->text().toStdString(), LedtWeiDu->text().toStdString(),
                           LedtWeiFen->text().toStdString())) {
        hex::ShowMessageBox(this, QString::fromStdString(table_->LastError()), U("输入错误"), QMessageBox::Critical);
        if (QLineEdit* field = RefusedField(city)) {
            field->setFocus();
            field->selectAll();
        }
        return false;
    }
    return true;
}

// The first field that the place table's checks refuse, each number tested alone
// beside values that pass.
QLineEdit* TFrmDiLi::RefusedField(const std::string& city) const {
    std::string error;
    // The city name is checked first, so a bad name is reported before any bad number.
    if (!casting::CheckCityName(city, error)) return LedtShiName;
    QLineEdit* const fields[] = {LedtJingDu, LedtJingFen, LedtWeiDu, LedtWeiFen};
    for (int i = 0; i < 4; ++i) {
        // Each field is tested with the other three set to "0", so the first field that fails by
        // itself is returned. If only a combination of values is refused, no single field fails,
        // the function returns null and nothing is focused.
        std::string v[4] = {"0", "0", "0", "0"};
        v[i] = fields[i]->text().toStdString();
        if (!casting::CheckPlaceFields(v[0], v[1], v[2], v[3], error)) return fields[i];
    }
    return nullptr;
}

void TFrmDiLi::BtoEditClick() {
    // Edit does nothing when no city is selected; the values are written under the selected city's
    // own name.
    if (CboShi->currentIndex() < 0) return;
    if (!WriteFields(CboShi->currentText().toStdString())) return;
    hex::ShowPlainMessage(this, U("完成"));
}

void TFrmDiLi::BtoAddClick() {
    const QString city = LedtShiName->text();
    // Only an empty name is ignored.
    if (city.isEmpty()) return;
    const std::string name = city.toStdString();
    // The same answer decides two things: whether to ask before overwriting, and whether the list
    // gains an item. This keeps an overwritten city from being listed twice.
    const bool exists = table_->HasCity(CboSheng->currentIndex(), name);
    if (exists && hex::ShowMessageBox(this, U("已有这个地方的地理数据，要覆盖吗？"), U("注意"), QMessageBox::Warning,
                                      QMessageBox::Yes | QMessageBox::No) == QMessageBox::No)
        return;
    if (!WriteFields(name)) return;
    if (!exists) {
        // Appending to an empty list selects the new item. Blocking stops that selection from
        // reloading the fields from the table.
        const QSignalBlocker block(CboShi);
        CboShi->addItem(city);
    }
    hex::ShowPlainMessage(this, U("完成"));
}

void TFrmDiLi::BtoDelClick() {
    const int index = CboShi->currentIndex();
    if (index < 0) return;
    const QString city = CboShi->currentText();
    // The question quotes the province and the city joined together, for example "北京" followed by
    // the city's name.
    const QString question = U("确定要删除") + QLatin1Char('"') + CboSheng->currentText() + city + QLatin1Char('"') +
                             U("吗？");
    if (hex::ShowMessageBox(this, question, U("注意"), QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No) ==
        QMessageBox::No)
        return;
    // If the table refuses the delete, the city stays in the list.
    if (!table_->DeleteCity(CboSheng->currentIndex(), city.toStdString())) {
        hex::ShowMessageBox(this, QString::fromStdString(table_->LastError()), U("输入错误"), QMessageBox::Critical);
        return;
    }
    CboShi->removeItem(index);  // selects a neighbour and shows its fields
    hex::ShowPlainMessage(this, U("完成"));
}
