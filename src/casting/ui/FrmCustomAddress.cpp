/*
 * A dialog for editing one custom place: a name, plus a longitude and latitude typed as degrees
 * and minutes. Each time the program shows it, the three fields are refilled from the MAppTools
 * record. OK runs casting::CheckCustomPlace over the three texts. If that check fails, the dialog
 * shows the error and focuses the field it names; if it passes, the parsed values go to SetPlace,
 * and the dialog accepts only when SetPlace succeeds. Cancel rejects and leaves the record as it
 * was.
 */
#include "casting/ui/FrmCustomAddress.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "app/AppGlobals.h"
#include "calendar/AppSpace.h"
#include "casting/PlaceTable.h"
#include "ui/MessageBox.h"

namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

}  // namespace

TFrmCustomAddress::TFrmCustomAddress(QWidget* parent, MAppSpace::MAppTools* tools)
    : QDialog(parent), tools_(tools ? tools : AppTools) {
    setObjectName(QStringLiteral("FrmCustomAddress"));
    setWindowTitle(U("自定义地点、经纬度"));

    EdtAddress = new QLineEdit(this);
    EdtAddress->setObjectName(QStringLiteral("EdtAddress"));
    EdtAddress->setMaxLength(static_cast<int>(MAppSpace::kMaxPlaceNameChars));
    EdtLong = new QLineEdit(this);
    EdtLong->setObjectName(QStringLiteral("EdtLong"));
    EdtLat = new QLineEdit(this);
    EdtLat->setObjectName(QStringLiteral("EdtLat"));

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(U("地名"), this), 0, 0);
    grid->addWidget(EdtAddress, 0, 1);
    grid->addWidget(new QLabel(U("经度"), this), 1, 0);
    grid->addWidget(EdtLong, 1, 1);
    grid->addWidget(new QLabel(U("纬度"), this), 2, 0);
    grid->addWidget(EdtLat, 2, 1);
    auto* hint = new QLabel(U("度和分之间用空格隔开，东经、北纬为正，西经、南纬为负，如：116 23"), this);
    hint->setWordWrap(true);

    BitBtn1 = new QPushButton(U("确定"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    // As the default button, OK runs its checks when Enter is pressed in any field.
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(U("取消"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);

    auto* v = new QVBoxLayout(this);
    v->addLayout(grid);
    v->addWidget(hint);
    v->addLayout(buttons);

    connect(BitBtn1, &QPushButton::clicked, this, &TFrmCustomAddress::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

void TFrmCustomAddress::showEvent(QShowEvent* event) {
    // Spontaneous show events come from the window system, for example when a minimised dialog is
    // restored. Only shows the program asks for reload the record, so text being typed survives a
    // restore.
    if (!event->spontaneous() && tools_) {
        EdtAddress->setText(QString::fromStdString(tools_->placeName));
        EdtLong->setText(QString::fromStdString(casting::FormatDegreeText(tools_->longitude)));
        EdtLat->setText(QString::fromStdString(casting::FormatDegreeText(tools_->latitude)));
    }
    QDialog::showEvent(event);
}

void TFrmCustomAddress::BitBtn1Click() {
    std::string name, error;
    double longitude = 0, latitude = 0;
    casting::CustomPlaceField field = casting::CustomPlaceField::None;
    if (!casting::CheckCustomPlace(EdtAddress->text().toStdString(), EdtLong->text().toStdString(),
                                   EdtLat->text().toStdString(), name, longitude, latitude, error, field)) {
        hex::ShowPlainMessage(this, QString::fromStdString(error));
        // The check names the field that failed. Name selects EdtAddress, Longitude selects
        // EdtLong, and any other value, None included, selects EdtLat.
        QLineEdit* offending = field == casting::CustomPlaceField::Name        ? EdtAddress
                               : field == casting::CustomPlaceField::Longitude ? EdtLong
                                                                               : EdtLat;
        offending->setFocus();
        return;
    }
    // If SetPlace refuses the values, the dialog stays open with the record's own error text.
    if (tools_ && !tools_->SetPlace(name, longitude, latitude)) {
        hex::ShowPlainMessage(this, QString::fromStdString(tools_->LastError()));
        return;
    }
    accept();
}
