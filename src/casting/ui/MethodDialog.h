#pragma once
// The common ground of the nine casting dialogs: each knows its own method
// code and carries the box "默认起卦 " that makes that method the one the Cast
// button uses without asking. The box always shows what dat/set.ini holds at
// the moment the dialog is shown, and a click writes straight back, so two
// dialogs never disagree about the default.
#include <QCheckBox>
#include <QDialog>

class MethodDialog : public QDialog {
    Q_OBJECT
public:
    // `method` is the dialog's own code 0..8 (casting::CastMethod).
    explicit MethodDialog(int method, QWidget* parent = nullptr);
    ~MethodDialog() override;

    int Method() const { return method_; }

    // Created here, parented to the dialog; the derived dialog places it
    // (setGeometry or a layout) like any of its own controls.
    QCheckBox* ChkDefault = nullptr;

    // Ticks the box exactly when the stored default is this dialog's code.
    void RefreshDefaultBox();

public slots:
    // The user's click: the dialog's code when ticked now, -1 when cleared.
    void ChkDefaultClick(bool checked);

protected:
    void showEvent(QShowEvent* event) override;

private:
    int method_;
};
