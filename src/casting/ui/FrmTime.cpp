/*
 * Edits the cast's date, time and place in a CastInput, either the one passed in or
 * CurRecord.cast. FormShow loads the fields from that input each time the dialog is opened.
 * Choosing a province refills the city list from dat/dili.ini through places_. "现" fills in the
 * current time, and "反推" runs the pillar search dialog and fills in the date it finds. BtnokClick
 * checks the year, the place and then the whole date with CheckCastDate on a working copy. *cast_
 * is overwritten only when every check passes, so cancelling or failing leaves it as it was.
 * cities_ is kept parallel to cbodiC: item i shows cities_[i].
 */
#include "casting/ui/FrmTime.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QToolButton>
#include <QValidator>
#include <QVBoxLayout>

#include "app/AppGlobals.h"
#include "calendar/AppSpace.h"
#include "calendar/YiDateEx.h"
#include "casting/CastTime.h"
#include "casting/ui/FrmCustomAddress.h"
#include "casting/ui/FrmFanTui.h"
#include "chart/ChartRecords.h"
#include "chart/HexloreEx.h"
#include "common/AppDir.h"
#include "common/Constants.h"
#include "common/IniFile.h"
#include "common/TextUtil.h"
#include "ui/MessageBox.h"
#include "ui/UiFont.h"

namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }
QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

// Four typed characters, one more for the minus sign of a year before the
// common era: every year the dialog accepts (-4713..9999) fits whole.
class TypedYearValidator : public QValidator {
public:
    using QValidator::QValidator;
    // Only the length is limited here; whether the text is a valid year is decided by
    // ParseYearField at OK. For example, "-4713" (5 with the sign) is Acceptable, but "12345" is
    // Invalid.
    State validate(QString& input, int&) const override {
        const qsizetype most = input.startsWith(QLatin1Char('-')) ? 5 : 4;
        return input.size() > most ? Invalid : Acceptable;
    }
};

QComboBox* list(QWidget* parent, const char* name) {
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setMaxVisibleItems(16);
    return c;
}

}  // namespace

TFrmTime::TFrmTime(QWidget* parent, CastInput* cast, MAppSpace::MAppTools* tools)
    : QDialog(parent),
      cast_(cast ? cast : &CurRecord.cast),
      tools_(tools ? tools : AppTools),
      places_(hex::AppPath("dat/dili.ini")) {
    setObjectName(QStringLiteral("FrmTime"));
    setWindowTitle(U("起卦时间"));
    // Now is a replaceable member, and SpeedButton1Click reads the time only through it.
    Now = [] { return QDateTime::currentDateTime(); };

    Rdogl = new QRadioButton(U("公历 "), this);
    Rdogl->setObjectName(QStringLiteral("Rdogl"));
    Rdonl = new QRadioButton(U("农历 "), this);
    Rdonl->setObjectName(QStringLiteral("Rdonl"));
    Chkrun = new QCheckBox(U("农历闰月 "), this);
    Chkrun->setObjectName(QStringLiteral("Chkrun"));

    Edtyear = new QLineEdit(this);
    Edtyear->setObjectName(QStringLiteral("Edtyear"));
    Edtyear->setValidator(new TypedYearValidator(Edtyear));
    Edtyear->setFixedWidth(64);
    MUiFont::SetWidestValue(Edtyear, QStringLiteral("-4713"));
    Updyear = new YearArrows(this);
    Updyear->setObjectName(QStringLiteral("Updyear"));
    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(U("现"));
    SpeedButton1->setToolTip(U("现在时间"));
    SpeedButton2 = new QPushButton(U("反推"), this);
    SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));

    Cbomonth = list(this, "Cbomonth");
    Cboday = list(this, "Cboday");
    Cbohour = list(this, "Cbohour");
    Cbominute = list(this, "Cbominute");
    for (int m = 1; m <= 12; ++m) Cbomonth->addItem(QString::number(m) + U("月"));
    for (int d = 1; d <= 31; ++d) Cboday->addItem(QString::number(d) + U("日"));
    for (int h = 0; h < 24; ++h) {
        // Each index covers an odd hour and the even hour after it. Hours 23 and 0 give (0/2+1)%12
        // = 1, hours 1 and 2 give 2, and hours 21 and 22 give 12%12 = 0.
        const int branch = (((h % 2 == 1) ? (h + 1) % 24 : h) / 2 + 1) % 12;
        Cbohour->addItem(QString::number(h) + U("时") + Q(hex::kBranches[branch]));
    }
    for (int m = 0; m < 60; ++m) Cbominute->addItem(QString::number(m) + U("分"));

    cbodiZ = list(this, "cbodiZ");
    // The row of a province is its index in hex::kProvinces, and that index is stored as
    // provinceIndex.
    for (auto name : hex::kProvinces) cbodiZ->addItem(Q(name));
    cbodiC = list(this, "cbodiC");
    cbodiC->setMinimumWidth(120);

    Btnok = new QPushButton(U("确定"), this);
    Btnok->setObjectName(QStringLiteral("Btnok"));
    Btnok->setDefault(true);
    BitBtn1 = new QPushButton(U("取消"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));

    auto* kind = new QHBoxLayout;
    kind->addWidget(Rdogl);
    kind->addWidget(Rdonl);
    kind->addWidget(Chkrun);
    kind->addStretch();
    // The date and the hour on rows of their own: at large interface fonts
    // one row would be wider than the screen.
    auto* date = new QHBoxLayout;
    date->addWidget(new QLabel(U("年"), this));
    date->addWidget(Edtyear);
    date->addWidget(Updyear);
    date->addWidget(Cbomonth);
    date->addWidget(Cboday);
    date->addStretch();
    auto* hour = new QHBoxLayout;
    hour->addWidget(Cbohour);
    hour->addWidget(Cbominute);
    hour->addWidget(SpeedButton1);
    hour->addWidget(SpeedButton2);
    hour->addStretch();
    auto* place = new QHBoxLayout;
    place->addWidget(new QLabel(U("地点"), this));
    place->addWidget(cbodiZ);
    place->addWidget(cbodiC);
    place->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Btnok);
    buttons->addWidget(BitBtn1);
    auto* v = new QVBoxLayout(this);
    v->addLayout(kind);
    v->addLayout(date);
    v->addLayout(hour);
    v->addLayout(place);
    v->addLayout(buttons);

    // The spinner holds the stored year; the field shows ShownYear of it, so arrow clicks rewrite
    // the typed text.
    connect(Updyear, &QSpinBox::valueChanged, this,
            [this](int p) { Edtyear->setText(QString::number(casting::ShownYear(p))); });
    connect(SpeedButton1, &QToolButton::clicked, this, &TFrmTime::SpeedButton1Click);
    connect(SpeedButton2, &QPushButton::clicked, this, &TFrmTime::SpeedButton2Click);
    connect(cbodiZ, &QComboBox::activated, this, &TFrmTime::cbodiZClick);
    connect(Btnok, &QPushButton::clicked, this, &TFrmTime::BtnokClick);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::reject);
}

TFrmTime::~TFrmTime() = default;

void TFrmTime::showEvent(QShowEvent* event) {
    // Only shows started by the program reload the fields. A spontaneous show from the window
    // system keeps whatever the user has edited.
    if (!event->spontaneous()) FormShow();
    QDialog::showEvent(event);
}

void TFrmTime::FormShow() {
    // Places the dialog's top-left corner at the centre of its owner.
    if (QWidget* owner = parentWidget()) move(owner->mapToGlobal(owner->rect().center()));

    const CastInput& c = *cast_;
    (c.lunarInput ? Rdonl : Rdogl)->setChecked(true);
    Chkrun->setChecked(c.leapMonth != 0);
    SetYear(c.date.year);
    Cbomonth->setCurrentIndex(c.date.month - 1);
    Cboday->setCurrentIndex(c.date.day - 1);
    Cbohour->setCurrentIndex(c.date.hour);
    Cbominute->setCurrentIndex(c.date.minute);
    // A stored province index past the table falls back to the unknown-province entry.
    const int province = c.provinceIndex < hex::kProvinces.size() ? c.provinceIndex : hex::kUnknownProvince;
    cbodiZ->setCurrentIndex(province);
    // Passing true refills the cities without opening the custom-address dialog during a show.
    ProvinceChosen(true);
    // The saved city is kept only while it is still in the list; otherwise the first city is
    // chosen, or -1 when the list is empty.
    cbodiC->setCurrentIndex(c.cityIndex < cbodiC->count() ? c.cityIndex : (cbodiC->count() > 0 ? 0 : -1));
}

void TFrmTime::SetYear(int stored) {
    // Setting the spinner shows its year in the field as well.
    Updyear->setValue(stored);
    // setValue emits nothing when the value does not change and may clamp it, so the field is
    // rewritten from the spinner's actual value.
    Edtyear->setText(QString::number(casting::ShownYear(Updyear->value())));
}

void TFrmTime::cbodiZClick() { ProvinceChosen(false); }

void TFrmTime::ProvinceChosen(bool showing) {
    // cities_ and cbodiC are rebuilt together so their indexes keep matching.
    cities_.clear();
    cbodiC->clear();
    const int province = cbodiZ->currentIndex();
    // The unknown province gets a single entry at the default coordinates. Only a user's choice,
    // not a show, opens the custom-address dialog modally.
    if (province == hex::kUnknownProvince) {
        cities_.push_back(casting::CityPlace{std::string(hex::kProvinces[hex::kUnknownProvince]),
                                             casting::kDefaultLongitude, casting::kDefaultLatitude});
        cbodiC->addItem(Q(hex::kProvinces[hex::kUnknownProvince]));
        cbodiC->setCurrentIndex(0);
        if (!showing) {
            TFrmCustomAddress custom(this, tools_);
            custom.exec();
        }
        return;
    }
    cities_ = places_.Cities(province);
    for (const auto& city : cities_) cbodiC->addItem(QString::fromStdString(city.name));
    if (!cities_.empty()) cbodiC->setCurrentIndex(0);
    // Problems found while reading the city data are collected by places_ and shown as one joined
    // warning, after the list is filled.
    const auto warnings = places_.TakeWarnings();
    if (!warnings.empty()) {
        QStringList lines;
        for (const auto& w : warnings) lines << QString::fromStdString(w);
        hex::ShowMessageBox(this, lines.join(QLatin1Char('\n')), U("经纬度数据错误"), QMessageBox::Warning);
    }
}

void TFrmTime::SpeedButton1Click() {
    const QDateTime now = Now();
    SetYear(now.date().year());
    Cbomonth->setCurrentIndex(now.date().month() - 1);
    Cboday->setCurrentIndex(now.date().day() - 1);
    Cbohour->setCurrentIndex(now.time().hour());
    Cbominute->setCurrentIndex(now.time().minute());
    // The current time is a Gregorian date, so the Gregorian radio is checked and the leap-month
    // box cleared.
    Rdogl->setChecked(true);
    Chkrun->setChecked(false);
}

void TFrmTime::SpeedButton2Click() {
    TFrmFanTui search(this);
    // The search starts from the pillars remembered from the last search, or all zeros when there
    // is nowhere to remember them.
    search.Init(RememberedPillars ? *RememberedPillars : std::array<int, 4>{});
    // The date found is charted at the place chosen here, corrected as set.
    float longitude = cast_->longitude;
    const int province = cbodiZ->currentIndex(), city = cbodiC->currentIndex();
    // The longitude defaults to the cast's stored value. The unknown province uses tools_'s
    // longitude, and a valid city uses its own.
    if (province == hex::kUnknownProvince && tools_)
        longitude = static_cast<float>(tools_->longitude);
    else if (province != hex::kUnknownProvince && city >= 0 && city < static_cast<int>(cities_.size()))
        longitude = static_cast<float>(cities_[static_cast<size_t>(city)].longitude);
    // The correction pairs that longitude with the "idate" setting from dat/set.ini, 0 when
    // absent.
    search.Correction = {longitude, hex::IniFile(hex::AppPath("dat/set.ini")).ReadInteger("set", "idate", 0)};
    if (search.exec() != QDialog::Accepted) return;
    // Pillars are remembered only when the search is accepted.
    if (RememberedPillars) *RememberedPillars = search.Pillars;
    Rdogl->setChecked(true);
    Chkrun->setChecked(false);
    SetYear(search.FoundDate.year);
    Cbomonth->setCurrentIndex(search.FoundDate.month - 1);
    Cboday->setCurrentIndex(search.FoundDate.day - 1);
    Cbohour->setCurrentIndex(search.FoundDate.hour);
    Cbominute->setCurrentIndex(search.FoundDate.minute);
}

void TFrmTime::BtnokClick() {
    int stored = 0;
    // ParseYearField turns the typed year into the stored form; on failure nothing else is
    // checked.
    if (!casting::ParseYearField(Edtyear->text().toStdString(), stored)) {
        hex::ShowMessageBox(this,
                            U("年份必须在-4713到9999年之间，并且没有公元0年\r\n注意：公元前用负数，比如公元前120年，"
                              "就输入-120"),
                            U("日期错误"), QMessageBox::Critical);
        Edtyear->setFocus();
        return;
    }
    const int province = cbodiZ->currentIndex();
    const int city = cbodiC->currentIndex();
    // A province without cities would leave the place pointing at no entry.
    if (province != hex::kUnknownProvince && (city < 0 || city >= static_cast<int>(cities_.size()))) {
        hex::ShowMessageBox(this, U("这个省份没有城市的经纬度数据，请选择其他地点，或在“经纬度设置”中添加城市！"),
                            U("地点错误"), QMessageBox::Warning);
        cbodiZ->setFocus();
        return;
    }

    // A working copy: *cast_ stays untouched until the date check below passes.
    CastInput c = *cast_;
    c.date.year = static_cast<int16_t>(stored);
    c.lunarInput = Rdonl->isChecked() ? 1 : 0;
    c.leapMonth = Chkrun->isChecked() ? 1 : 0;
    c.date.month = static_cast<int16_t>(Cbomonth->currentIndex() + 1);
    c.date.day = static_cast<int16_t>(Cboday->currentIndex() + 1);
    c.date.hour = static_cast<int16_t>(Cbohour->currentIndex());
    c.date.minute = static_cast<int16_t>(Cbominute->currentIndex());
    c.provinceIndex = static_cast<uint16_t>(province);
    // The clamp keeps an index of -1 out of the unsigned field.
    c.cityIndex = static_cast<uint16_t>(std::max(city, 0));
    if (province == hex::kUnknownProvince) {
        // Without tools_, the unknown province keeps the place and coordinates the cast already
        // had.
        if (tools_) {
            c.place = hex::cutToWidth(tools_->placeName, kMaxPlaceWidth);
            c.longitude = tools_->longitude;
            c.latitude = tools_->latitude;
        }
    } else {
        const auto& place = cities_[static_cast<size_t>(city)];
        c.longitude = static_cast<float>(place.longitude);
        c.latitude = static_cast<float>(place.latitude);
        // The place text is "province-city", cut to kMaxPlaceWidth.
        c.place = hex::cutToWidth(std::string(hex::kProvinces[static_cast<size_t>(province)]) + "-" + place.name,
                                  kMaxPlaceWidth);
    }

    // The chart's own date check, here where the date can still be mended
    // (the place takes part: the solar-time correction can cross a year).
    MYiDateEx dates;
    CastDates checked;
    std::string error;
    // The settings come from dat/set.ini on every OK, so a changed setting takes effect without
    // reopening.
    if (!CheckCastDate(c, LoadChartSettings(hex::AppPath("dat/set.ini")), dates, checked, error)) {
        hex::ShowMessageBox(this, QString::fromStdString(error), U("日期错误"), QMessageBox::Critical);
        // A date beyond the range is the year's fault, a day the month lacks the day's.
        (error.find("年份") != std::string::npos ? static_cast<QWidget*>(Edtyear) : Cboday)->setFocus();
        return;
    }

    // Setting the spinner also rewrites the field through valueChanged, so both show the accepted
    // year.
    Updyear->setValue(stored);
    *cast_ = c;
    accept();
}
