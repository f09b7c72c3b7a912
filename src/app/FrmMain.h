#pragma once
// The main window of the workbench: the frame that the casting, topic, case,
// script and tool commands plug into. It owns the user-interface state in
// dat/hxinit.ini, runs the start-up steps when it is first shown and the
// close steps when the user closes it.
#include <QDateTime>
#include <QMainWindow>
#include <QPointer>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "chart/HexloreEx.h"
#include "common/IniFile.h"
#include "records/SearchExt.h"

class PictureWidget;
class QtSurface;
class QAction;
class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QSplitter;
class QTabWidget;
class QTextEdit;
class QToolButton;
class QTreeWidget;
class QAbstractButton;
class QDialog;

class TFrmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TFrmMain(QWidget* parent = nullptr);
    ~TFrmMain() override;

    // ---- state ------------------------------------------------------------
    bool ChartValid = false;            // a chart has been computed successfully
    int AnalysisView = 1;               // Tag of the analysis button used last
    std::string MusicFile;              // full path of the background music
    bool MusicPlaying = false;
    int ViewStyle = 1;                  // case tree: 0 by category, 1 list
    int SortMode = 0;                   // case tree sort, 0 none
    std::string SurnameText;
    // year, month, day, hour, minute, second of the cast time as entered and corrected
    std::array<int16_t, 6> CastTimeClock{};
    std::array<int16_t, 6> CastTimeCorrected{};
    std::atomic<bool> StopLoading{false};  // read by the case loader thread
    int SavedWindowState = 0;           // 0 normal, 1 minimised, 2 maximised
    int ShownCaseCount = 0;
    std::vector<int> RandomStock;
    std::string CastMethodName = "其他方式";
    float PictureSize = 13.0f;          // size parameter of the chart picture

    // ---- controls (object names as the window's layout names them) -------
    QSplitter* Splitter1 = nullptr;
    QWidget* PanLeft = nullptr;
    QTreeWidget* Tree = nullptr;
    QPushButton* BtnSearchBaZi = nullptr;
    QWidget* PanelMain = nullptr;
    QTabWidget* PageMain = nullptr;
    QWidget* TabPicture = nullptr;      // "六爻梅花"
    QWidget* TabChart = nullptr;        // "解卦分析"
    QWidget* TabScript = nullptr;       // "解释程序"
    QScrollArea* ScrollImg = nullptr;   // the picture widget below
    PictureWidget* Picture = nullptr;   // scroll box of the chart picture
    QLabel* Img = nullptr;              // the label inside it that shows the picture
    QTextEdit* Redt = nullptr;
    QSplitter* SplitterDuan = nullptr;
    QWidget* PanBelow = nullptr;
    QTextEdit* RedtPingYu = nullptr;
    QGroupBox* RdoPanStyle = nullptr;
    QButtonGroup* RdoPanStyleGroup = nullptr;
    QWidget* PanRight = nullptr;
    QWidget* PanInput = nullptr;
    QPushButton* BtoNewGua = nullptr;
    QLineEdit* EdtName = nullptr;
    QLineEdit* LedtNian = nullptr;
    QLineEdit* EdtEvent = nullptr;
    QComboBox* CboYong = nullptr;
    QToolButton* SbtoSave = nullptr;
    QToolButton* BtoFastGua = nullptr;
    QPushButton* BtnTime = nullptr;
    QPushButton* BtnGuaStyle = nullptr;
    QPushButton* BtnBuGua = nullptr;
    // The analysis buttons in reading order; button k has Tag k + 1.
    std::array<QToolButton*, 12> AnalysisButtons{};
    // The twelve analysis buttons, each under its Tag.
    QButtonGroup* AnalysisGroup = nullptr;
    QPlainTextEdit* MeoDec = nullptr;

    // ---- menus ------------------------------------------------------------
    QMenu* MnuFile = nullptr;
    QMenu* MnuKnowledge = nullptr;
    QMenu* MnuTools = nullptr;
    QMenu* MnuOptions = nullptr;
    QMenu* MnuHelp = nullptr;
    QMenu* MnuImportExport = nullptr;
    QMenu* MnuMingGao = nullptr;
    QMenu* MnuSkin = nullptr;
    QMenu* MnuMusic = nullptr;
    QAction* mnuF_save = nullptr;
    QAction* fnumclose = nullptr;
    QAction* OmenuSet = nullptr;
    QAction* DocSeparator = nullptr;    // the document sub-menus follow it
    // Popup menus of the chart text, comment, script output, picture, case tree, script list.
    QMenu* PopRdthx = nullptr;
    QMenu* HxMenuFast = nullptr;
    QMenu* PopPingYu = nullptr;
    QMenu* PEdtScript = nullptr;
    QMenu* PopImgYao = nullptr;
    QMenu* PopGuaLi = nullptr;
    QMenu* PMenuScript = nullptr;

    // Shows `menu` as the context menu of `target` once one of its commands is
    // enabled; until then the standard menu, when one is given.
    static void AttachPopup(QWidget* target, QMenu* menu, std::function<QMenu*()> standardMenu = {});
    // A menu command by object name (null when there is none).
    QAction* Action(const QString& name) const;

    // ---- the chart --------------------------------------------------------
    // The chart engine, drawing into Redt, MeoDec and Img; built when the
    // window is first shown, freed when it closes.
    std::unique_ptr<CHexloreEx> ChartEngine;
    // The canvas the engine paints the picture on (shown by Picture).
    QtSurface* PictureSurface() const;
    // Offers to save the edited comment of an open case before a cast is
    // applied (the case commands install it; unset, nothing is asked).
    // `replaces`: the comment editor is emptied afterwards, and the user may
    // take the command back (false: go no further).
    std::function<bool(bool replaces)> OfferCommentSave;
    // The open case as last read from or written to the store.
    TRecordData OpenedRecord;
    // The chart-condition search's conditions and its last hits (newest
    // first), kept between openings of the search window.
    GuaCondition SearchCondition;
    std::vector<SearchHit> SearchHitList;

    // Completes CurRecord from the input panel and computes and shows its
    // chart. The casting commands call it after they have set CurRecord's
    // line strings and method and the window's CastMethodName.
    void ApplyCast();
    // Centres the picture in its scroll box.
    void LayoutChart();
    // A cast draws only the tab that is shown; the other tab is drawn when it
    // is shown. Whoever takes the picture while its tab is hidden (copy, save,
    // print) has it drawn first.
    void DrawPendingPicture();
    // The chart text owns which cast it shows: a text given here is shown at
    // once while its tab is up, else it waits for the tab in place of any
    // text that waited before. Whatever restyles the chart text goes through
    // here, so that the text waiting is never lost to an edit of the old one.
    void ShowChartText(const hex::RichText& text);
    // A chart text waits for its tab to be shown.
    bool ChartTextWaiting() const;
    // Presses the analysis button whose Tag is AnalysisView again.
    void RefreshAnalysisView();
    // A topic 0..10 into the memo (index 11 or more empties it); `sender`'s
    // Tag becomes AnalysisView when it is an analysis button.
    void ShowTopic(QAbstractButton* sender, int index);
    // Rebuilds the quick-view menu of the chart text for the display style.
    void RebuildQuickViewMenu();
    // Scrolls the chart text to a heading; false when it is not there.
    bool QuickView(const QString& heading);
    // One zoom step of the picture (+1 / -1), only with a valid chart.
    bool ZoomChart(int step);

    // ---- operations -------------------------------------------------------
    // The settings file dat/hxinit.ini; exists from the first showing until close.
    hex::IniFile* UserSettingsIni() const { return userSettingsIni_.get(); }
    void FillUseGodList();
    // Reads dat/hxinit.ini into the window (the first block of the start-up).
    void LoadSettings();
    int PanStyleIndex() const;
    void SetPanStyleIndex(int index);
    // Shows the quick-cast button "速" unless fastGua_Style in dat/set.ini is 0.
    void UpdateFastGuaButton();
    // "Now" for the start-up; tests give a fixed time.
    void SetNowProvider(std::function<QDateTime()> now) { now_ = std::move(now); }
    // Whether the case tree is being filled (the close steps ask to stop it).
    std::function<bool()> IsLoading;

    // ---- work off the GUI thread --------------------------------------------
    // Runs work on a worker thread while the event loop turns here, so that
    // the window repaints and its close box answers; the user's other input
    // is held back (an InputHold) unless takeInput is set (then the caller
    // disables what the work owns). Closing the main window asks at once, and
    // its close steps cancel the work (`cancel` turns true) and wait for it
    // before anything it may use is freed; closing the dialog the work was
    // started from cancels it and closes the dialog once it has ended. The
    // work checks `cancel` between cases. An exception the work throws is
    // thrown again here, on the GUI thread, once the worker has ended. True
    // when the work ran to its end and was not cancelled: on false the
    // caller does nothing more.
    static bool RunOffGuiThread(const std::function<void(const std::atomic<bool>& cancel)>& work,
                                bool takeInput = false);
    // While work runs, the user's input is not carried out (another command
    // would reach what the work uses), but no close is lost: the main
    // window's close reaches its close steps, which ask at once; a close of
    // the modal window the work was started from sets `cancel` (when given)
    // and is carried out when the hold ends. A window opened meanwhile (a
    // question) takes its input as usual.
    class InputHold;
    // Runs a window of the main window's commands (a search) as
    // QDialog::exec would, except that the main window is not blocked by
    // modality, which would drop its close box: while the dialog is open the
    // main window's controls and commands are disabled, and its close asks
    // as ever; once the main window closes, the dialog is closed with it
    // (rejected). Returns the dialog's result.
    int ExecDialog(QDialog& dialog);
    // How many such works are running now (all of every window).
    static int WorkRunning();
    // The close steps have begun: a command that waited must not go on.
    bool Closing() const { return closing_; }
    // The program ends with this window: once its close steps have run, the
    // application's event loop (every nested one too) is told to end, so
    // that no process stays behind without a window. The program sets it.
    void SetEndsApplication(bool on) { endsApplication_ = on; }
    // Runs the close steps (offering to save an edited comment, writing the
    // settings, ...) without asking whether to quit, then closes the window.
    // For commands after which the program must end. False when a close
    // step kept the window open.
    bool CloseWithoutAsking();

    // The introduction the chart text shows before the first chart.
    static QString IntroductionText();

    // ---- start-up and close steps -----------------------------------------
    // Subsystems register their steps from their install functions (run in the
    // constructor); the window runs them, together with its own, in ascending
    // order of the numbers below (equal numbers in registration order).
    enum StepOrder : int {
        // start-up, when the window is first shown
        kStartSeed = 100,          // random generator, use-god list
        kStartSettings = 200,      // dat/hxinit.ini, font scaling, bounds, panels
        kStartSkin = 250,          // skin menu and the stored skin
        kStartPlace = 300,         // the cast place into CurRecord
        kStartScripts = 400,       // the script list
        kStartCastTime = 500,      // cast time = now
        kStartEngine = 600,        // the chart engine and the stored chart style
        kStartCaseStore = 700,     // open the case database (older file converted once)
        kStartCaseTree = 800,      // first fill of the case tree and its hint
        kStartWindowState = 900,   // the stored window state
        kStartSearch = 1000,       // the kept chart-condition search
        kStartMusic = 1100,        // music menu and background music
        kStartDocMenus = 1200,     // document menus
        kStartTips = 1300,         // the tips window
        kStartPicture = 1400,      // picture size and first picture
        kStartSkinSwitch = 1500,   // skin on or off
        kStartFastGua = 1600,      // quick-cast button
        kStartTextCheck = 1700,    // report gaps in the program's texts
        // close, after the user confirmed (queries run before the confirmation)
        kCloseLoading = 100,       // query: stop a running case load?
        kCloseStoreWork = 150,     // query: stop a running export? other store work: close once it ends
        kCloseConfirm = 200,       // query: "确定要关闭软件吗？"
        kCloseStopLoading = 250,   // stop a running case load, before anything is saved
        kCloseWork = 260,          // cancel and wait for work running off the GUI thread
        kCloseComment = 300,       // offer to save a changed comment
        kCloseSettings = 400,      // write dat/hxinit.ini
        kCloseLists = 500,         // free search hits and node data
        kCloseDialogs = 550,       // close the windows run by ExecDialog
        kCloseLoader = 600,        // wait for a stopping case loader
        kCloseTips = 700,          // close the tips window
        kCloseMusic = 800,         // stop the music
        kCloseEngine = 900,        // free the settings object and the engine
    };
    void AddStartupStep(int order, std::function<void()> step);
    // Work the first sight of the window does not need (the introduction, the
    // hidden picture's canvas): run in order on the turn of the event loop
    // after the window's first frame is out, or at once when it is out already.
    void AfterFirstPaint(std::function<void()> work);
    // The first frame is out and the work queued for after it has run.
    bool FirstFrameOut() const { return firstFrameOut_; }
    // A close query returns false to keep the window open.
    void AddCloseQuery(int order, std::function<bool()> query);
    void AddCloseStep(int order, std::function<void()> step);
    // A close step that returns false stops the close there and keeps the
    // window (what it had to keep could not be kept otherwise).
    void AddCloseCheck(int order, std::function<bool()> step);

public slots:
    void BtnGuaStyleClick();  // "起卦": the default method, or the picker
    void BtnBuGuaClick();     // "布卦": the current case again with the panel's inputs
    void SpeedButton2Click(); // "解释": the analysis part of the chart text
    void RdoPanStyleClick();  // display style switch
    void OmenuSetClick();     // "排盘设置"
    void fnumcloseClick();    // "退出"

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildLayout();
    void buildMenus();
    void buildPopups();
    QWidget* buildInputPanel();
    void FormShow();
    bool confirmClose();
    void WriteSettings();
    void applySavedWindowState();
    // Brings the title bar onto a screen once the window manager has framed
    // the window (checked again every 50 ms until then, at most `triesLeft` times).
    void keepTitleBarOnScreen(int triesLeft);
    void buildChartEngine();
    void connectChartCommands();
    void showPicture();
    void queueLayoutChart();
    void imagePressed(int x, int y, Qt::MouseButton button);

    std::unique_ptr<hex::IniFile> userSettingsIni_;
    // dat/hxinit.ini as this copy read it at start: closing writes only what changed since.
    std::unique_ptr<hex::IniFile> settingsAtStart_;
    std::function<QDateTime()> now_;
    bool shown_ = false;
    bool closed_ = false;
    bool closing_ = false;
    bool endsApplication_ = false;
    bool runCloseSteps();
    bool firstPainted_ = false;  // the first frame is being painted or out
    bool firstFrameOut_ = false;  // ... and the work after it has run
    std::vector<std::function<void()>> afterFirstPaint_;
    void runAfterFirstPaint();
    struct ChartSinks;
    std::unique_ptr<ChartSinks> sinks_;
    // Dragging the picture: the press point in picture coordinates.
    bool dragging_ = false;
    bool layoutQueued_ = false;
    QPoint dragStart_;
    struct OrderedStep {
        int order;
        std::function<bool()> run;  // false stops the sequence (close queries)
    };
    std::vector<OrderedStep> startupSteps_;
    std::vector<OrderedStep> closeQueries_;
    std::vector<OrderedStep> closeSteps_;
    static bool runSteps(std::vector<OrderedStep>& steps);
    void registerOwnSteps();
};

class TFrmMain::InputHold : public QObject {
public:
    explicit InputHold(std::atomic<bool>* cancel = nullptr);
    ~InputHold() override;
    InputHold(const InputHold&) = delete;
    InputHold& operator=(const InputHold&) = delete;

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override;

public:
    // The main windows' controls and commands disabled while they wait, and
    // enabled again (with the focus back where it was) when it ends.
    class ControlsOff;

private:
    QPointer<QWidget> modal_;  // the modal window the work was started from
    std::atomic<bool>* cancel_;
    std::vector<QPointer<QWidget>> heldCloses_;
    // Work started from the main window: its controls and commands are
    // disabled meanwhile, so that the user (and an assistive tool) sees that
    // it waits, and no command starts by any way in.
    std::unique_ptr<ControlsOff> controls_;
};
