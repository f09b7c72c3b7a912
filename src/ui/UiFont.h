#pragma once
// Interface font scaling: the user's offset in points (key iFontSizeVar of
// section set in dat/set.ini) is applied to a window and everything in it.
// Positions and sizes grow by the ratio of the measured glyph "国" before and
// after the change, so a layout keeps its proportions as the text grows.
#include <QSize>
#include <QStringList>

class QLineEdit;
class QWidget;
class QCoreApplication;

class MUiFont {
public:
    // Reads iFontSizeVar and bChangeMenuSize from dat/set.ini under the program folder.
    MUiFont();
    // With given settings (no file).
    MUiFont(int fontSizeVar, bool changeMenuFont);

    int FontSizeVar() const { return fontSizeVar_; }
    bool ChangeMenuFont() const { return changeMenuFont_; }

    // Scales a window unless the offset is 0 or the new size leaves 3..100 points.
    // Controls whose object name is in `skip` keep their own bounds and font
    // (their children are scaled all the same). True when the window changed.
    bool ApplyToForm(QWidget* form, const QStringList* skip = nullptr);
    // Width and height ratios of "国" at size + offset over size; false (rx, ry
    // untouched) when size + offset lies outside 3..100.
    bool ScaleRatio(int size, double& rx, double& ry) const;
    void ScaleControl(QWidget* control, double rx, double ry, int newSize);
    void ScaleBounds(QWidget* control, double rx, double ry);
    static void KeepOnScreen(QWidget* window);
    // Font size in points of a control that has a font of its own, else 0.
    static int GetFontSize(const QWidget* control);
    static void SetFontSize(QWidget* control, int size);
    // The offset proposed for the window's screen.
    int RecommendedOffset(const QWidget* form) const;
    // The same for a given base size and screen width.
    int RecommendedOffsetFor(int baseSize, int screenWidth) const;

    // A field for numbers (an integer validator, room for a few characters
    // only, or a declared widest value) is kept wide enough for the widest
    // value it takes, measured in its present font.
    static void FitNumberField(QLineEdit* edit);
    // Declares the widest value of a field that the rules above cannot see
    // (a year field checked when it is read, not while it is typed).
    static void SetWidestValue(QLineEdit* edit, const QString& text);
    // That widest value ("" for a field of free text).
    static QString WidestNumber(const QLineEdit* edit);
    // The width a line edit needs to show `text` whole.
    static int TextFieldWidth(const QLineEdit* edit, const QString& text);
    static constexpr int kNumberFieldChars = 6;

    // Size of "国" at a point size in the measuring font.
    static QSize MeasureGlyph(int pointSize);

    // A window that applies the offset itself (or, like the settings dialog,
    // never) is left alone by the application-wide hook.
    static void ExcludeWindow(QWidget* window);
    // Marks a control as one without a font of its own (pictures, splitters):
    // its bounds are scaled, its font is not touched.
    static void MarkFontless(QWidget* control);

    static constexpr int kMinSize = 3;
    static constexpr int kMaxSize = 100;

private:
    bool skipped(const QWidget* control) const;

    int fontSizeVar_ = 0;
    bool changeMenuFont_ = false;
    QStringList skip_;
};

// Applies the program's MUiFont to every window of the program the first time
// it is shown, except Qt's own standard dialogs and windows excluded above, so
// no window can forget it. Installed once on the application.
void InstallUiFontHook(QCoreApplication* app);

// The program's scaler, which the hook applies: the program sets it while its
// service objects exist (the 3rd of them), tests set their own.
extern MUiFont* UiFont;
