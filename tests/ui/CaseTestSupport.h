#pragma once
// Shared by the case tree and case command tests: cases stored in the
// program folder's database before the window opens, the main window opened
// on it, and the command hooks answered by the test.
#include <QApplication>
#include <QTest>
#include <QTreeWidget>
#include <memory>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "MainWindowFixture.h"
#include "app/AppGlobals.h"
#include "app/FrmMain.h"
#include "common/AppDir.h"
#include "records/RecordBase.h"
#include "records/ui/CaseCommands.h"
#include "records/ui/CaseTree.h"

namespace casetest {

inline QString U(const char* s) { return QString::fromUtf8(s); }

// The changed lines of a main line string: moving lines turn over.
inline std::string Changed(const std::string& main) {
    std::string out;
    for (char c : main) out.push_back(c == '3' ? '2' : c == '4' ? '1' : c);
    return out;
}

inline TRecordData Case(const std::string& name, MDateRec date, const std::string& cls = "出行", int sex = 1,
                        const char* lines = "123412") {
    TRecordData r;
    CastInput& c = r.cast;
    c.name = name;
    c.question = "问事";
    c.methodName = "铜钱起卦";
    c.date = date;
    c.mainLines = lines;
    c.changedLines = Changed(lines);
    c.sex = static_cast<uint8_t>(sex);
    c.provinceIndex = 34;
    c.longitude = 120.0f;
    c.latitude = 30.0f;
    c.birthYear = 1980;
    c.place = "未知地";
    c.method = 1;
    c.castText = "n";
    r.className = cls;
    r.remarkText = "评语" + name;
    r.remarkFile = "n";
    return r;
}

// Stores cases into dat/Hexlore.db of the current AppDir in one batch.
inline void StoreCases(const std::vector<TRecordData>& cases) {
    MRecordBase store;
    QVERIFY(store.Open(hex::AppPath("dat/Hexlore.db"), false) == 0);
    QVERIFY(store.OpenConnection());
    QVERIFY(store.BeginTransaction());
    for (TRecordData r : cases) QVERIFY(store.InsertOpen(r) > 0);
    QVERIFY(store.CommitTransaction());
    store.CloseConnection();
}

// n cases named 张0, 张1, ... a minute apart.
inline void StoreNumbered(int n) {
    std::vector<TRecordData> cases;
    for (int i = 0; i < n; ++i)
        cases.push_back(Case("张" + std::to_string(i),
                             {2020, 1, static_cast<int16_t>(1 + i / 1440), static_cast<int16_t>(i / 60 % 24),
                              static_cast<int16_t>(i % 60)},
                             i % 2 ? "出行" : "疾病"));
    StoreCases(cases);
}

using testsupport::CloseMain;
using testsupport::OpenMain;

inline QStringList NodeTexts(const QTreeWidget* tree) {
    QStringList out;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) out << tree->topLevelItem(i)->text(0);
    return out;
}

}  // namespace casetest
