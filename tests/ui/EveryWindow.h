/*
 * Lists each window of the program with a display name and a function that opens it, so a test can
 * go through all of them one by one. Most entries build their window with its default constructor
 * through plain<T>(). The rest pass the arguments the window's command would pass, some of them
 * namespace-scope objects set up just before. Every open function shows the window and hands it
 * back, and the test deletes it.
 */
#pragma once
// The program's windows, each opened as its command opens it, for the tests
// that look at every window (placement on the screen, readable texts).
#include <QDir>
#include <QFile>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "AppTestSupport.h"
#include "MainWindowFixture.h"
#include "app/FrmPrint.h"
#include "common/AppDir.h"
#include "app/FrmSet.h"
#include "app/FrmTips.h"
#include "app/HelpWindows.h"
#include "casting/TimeCast.h"
#include "casting/ui/CastMethods.h"
#include "casting/ui/FrmCustomAddress.h"
#include "casting/ui/FrmDiLi.h"
#include "casting/ui/FrmDoubleGua.h"
#include "casting/ui/FrmFanTui.h"
#include "casting/ui/FrmGName.h"
#include "casting/ui/FrmGTime.h"
#include "casting/ui/FrmGua.h"
#include "casting/ui/FrmGuaOther.h"
#include "casting/ui/FrmHanZi.h"
#include "casting/ui/FrmNumGua.h"
#include "casting/ui/FrmRandomGua.h"
#include "casting/ui/FrmThreeNum.h"
#include "casting/ui/FrmTime.h"
#include "chart/NumberRules.h"
#include "records/CaseSearch.h"
#include "records/SearchExt.h"
#include "records/ui/FrmEditClass.h"
#include "records/ui/FrmExportClass.h"
#include "records/ui/FrmFenLei.h"
#include "records/ui/FrmSameName.h"
#include "records/ui/FrmSearch.h"
#include "records/ui/FrmSearchExt.h"
#include "scripting/ui/FrmScriptEdit.h"
#include "tools/ui/FrmHeLuo.h"
#include "tools/ui/FrmLiuRen.h"
#include "tools/ui/FrmPhraseBooks.h"
#include "tools/ui/FrmTrigramTools.h"
#include "tools/ui/FrmWnl.h"
#include "tools/ui/FrmZhouYi.h"

namespace testsupport {

// One window to open: the name a test reports and the function that opens it.
struct WindowCase {
    const char* name;
    std::function<QWidget*()> open;  // shown; deleted by the test
};

// Builds an open function that constructs T from copies of `args`, shows it and returns it, so a
// single entry can open its window any number of times.
template <class T, class... Args>
inline std::function<QWidget*()> plain(Args... args) {
    return [=]() -> QWidget* {
        auto* w = new T(args...);
        w->show();
        return w;
    };
}

// These are namespace-scope inline objects, one each for the whole program, handed to the windows
// that take parameters, search conditions or a cast. Unlike a lambda's locals, they last past the
// call that opens the window.
inline TimeCastParams gTimeParams{};
inline HanZiCastParams gHanZiParams{};
inline NumberCastParams gNumberParams{};
inline ThreeNumParams gThreeParams{};
inline CaseCriteria gCriteria{};
inline GuaCondition gCondition{};
inline std::vector<SearchHit> gHits;
inline CastInput gCast{};

inline std::vector<WindowCase> EveryWindow() {
    // The first five values match TestNow()'s date, hour and minute. The array is copied into the
    // time-cast lambda below.
    const std::array<int16_t, 6> clock{2024, 3, 5, 14, 25, 0};
    return {
        {"万年历", [] { return static_cast<QWidget*>(OpenWnl(nullptr, TestNow())); }},
        {"灵棋经", plain<TFrmLingQi>()},
        {"先天、后天八卦图", plain<TFrmBaGuaImg>()},
        {"河洛图像", plain<TFrmHeLuo>()},
        {"六壬时课", plain<TFrmLiuRen>()},
        {"六爻断语", plain<TFrmDuanYu>()},
        {"古代杂占", plain<TFrmZaZhan>()},
        {"易经卦爻辞", [] { return static_cast<QWidget*>(OpenZhouYi(nullptr)); }},
        {"经纬度设置", plain<TFrmDiLi>()},
        {"自定义地点", plain<TFrmCustomAddress>()},
        {"反推八字", [] {
             // Init({}) runs before show(), with a default-constructed argument.
             auto* f = new TFrmFanTui;
             f->Init({});
             f->show();
             return static_cast<QWidget*>(f);
         }},
        {"起卦时间", [] {
             // These are set on each opening, so the window always starts from the same date and
             // province, whatever gCast held before.
             gCast.date = MDateRec{2024, 3, 5, 14, 25};
             gCast.provinceIndex = 34;
             auto* d = new TFrmTime(nullptr, &gCast);
             d->show();
             return static_cast<QWidget*>(d);
         }},
        {"起卦方式", plain<TFrmGuaStyle>()},
        {"金钱卦", plain<TFrmGua>()},
        {"时间起卦", [clock] {
             auto* d = new TFrmGTime(gTimeParams, clock, clock);
             d->show();
             return static_cast<QWidget*>(d);
         }},
        {"数字起卦", [] {
             auto* d = new TFrmNumGua(gNumberParams);
             d->show();
             return static_cast<QWidget*>(d);
         }},
        {"汉字起卦", [] {
             auto* d = new TFrmHanZiGua(gHanZiParams);
             d->show();
             return static_cast<QWidget*>(d);
         }},
        {"三数起卦", [] {
             auto* d = new TFrmThreeNum(gThreeParams);
             d->show();
             return static_cast<QWidget*>(d);
         }},
        {"姓名起卦", plain<TFrmGName>()},
        {"八卦起卦", plain<TFrmGuaOther>()},
        {"随机起卦", plain<TFrmRandomGua>()},
        {"主卦变卦", plain<TFrmDoubleGua>()},
        {"条件查找", [] {
             auto* d = new TFrmSearch(gCriteria);
             d->show();
             return static_cast<QWidget*>(d);
         }},
        {"搜索爻卦", [] {
             // The start year is set before the window is built on the condition.
             gCondition.startYear = 2026;
             auto* d = new TFrmSearchExt(&gCondition, &gHits);
             d->show();
             return static_cast<QWidget*>(d);
         }},
        {"编辑类别", plain<TFrmEditClass>()},
        {"导出类别", plain<TFrmExportClass>()},
        {"分类", [] {
             auto* d = new TFrmFenLei(QStringList{U("临时保存"), U("财运")});
             d->show();
             return static_cast<QWidget*>(d);
         }},
        {"同名案例", [] {
             auto* d = new TFrmSameName(QStringList{U("张三 2024-03-05")}, std::vector<int>{1});
             d->show();
             return static_cast<QWidget*>(d);
         }},
        {"脚本编辑", [] {
             // On a script, as the script tab opens it.
             const QString folder = QString::fromStdString(hex::AppPath("script"));
             // Creates the script folder under the program folder and writes one sample script
             // with "\r\n" line ends. The file is closed before the editor is built, and
             // ScriptFile is set before show(). If the file cannot be opened, the editor still
             // gets the path.
             QDir().mkpath(folder);
             QFile file(folder + U("/示例.lua"));
             if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write("-- 编写你的脚本\r\n输出('五行')\r\n");
             file.close();
             auto* e = new TFrmScriptEdit;
             e->ScriptFile = file.fileName().toStdString();
             e->show();
             return static_cast<QWidget*>(e);
         }},
        {"查找", plain<TFindDialog>()},
        {"排盘设置", plain<TFrmSet>()},
        {"周易小知识", plain<TFrmTips>()},
        {"软件帮助", plain<TFrmTxtHelp>()},
        {"命理知识", plain<TFrmHtml>()},
        {"打印八字", [] {
             auto* d = new TFrmPrint(QString());
             d->show();
             return static_cast<QWidget*>(d);
         }},
    };
}

}  // namespace testsupport
