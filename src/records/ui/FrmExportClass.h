#pragma once
// "选择导出类别：": which categories an export takes. Its caller fills LstClass
// and reads the ticks; it knows nothing of the store.
#include <QDialog>
#include <QStringList>

class QCheckBox;
class QListWidget;
class QPushButton;

class TFrmExportClass : public QDialog {
    Q_OBJECT
public:
    explicit TFrmExportClass(QWidget* parent = nullptr);

    QListWidget* LstClass = nullptr;
    QCheckBox* ChkAll = nullptr;
    QPushButton* BitBtn1 = nullptr;  // "确定导出"
    QPushButton* BitBtn2 = nullptr;  // "返回"

    // Puts the category names into LstClass.
    void SetClasses(const QStringList& classes);
    // The ticked names in list order.
    QStringList CheckedClasses() const;
    void SetAllChecked(bool checked);

public slots:
    void ChkAllClick();
    void BitBtn1Click();

protected:
    void showEvent(QShowEvent* event) override;
};
