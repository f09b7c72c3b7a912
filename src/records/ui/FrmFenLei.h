#pragma once
// "分类保存": the category a new case is saved under, one of the stored list.
#include <QDialog>
#include <QString>
#include <QStringList>

class QComboBox;
class QPushButton;

class TFrmFenLei : public QDialog {
    Q_OBJECT
public:
    explicit TFrmFenLei(const QStringList& classes, QWidget* parent = nullptr);

    QComboBox* CboFenLei = nullptr;
    QPushButton* Btnok = nullptr;
    QPushButton* Btnno = nullptr;
    // The chosen category once the dialog was accepted.
    QString ClassName;

public slots:
    void BtnokClick();

protected:
    void showEvent(QShowEvent* event) override;
};
