// Two store objects on one file, as two copies of the program meet when a
// folder is opened from two machines over a network share: a save compares
// with what its copy read, searches see the other's new cases, and the
// category list keeps what the other added.
#include <functional>

#include "RecordTestUtil.h"
#include "records/CategoryEdit.h"

using namespace rectest;

namespace {

// A case as a copy reads it (the form it compares with later).
TRecordData readBack(MRecordBase& s, int id) {
    TRecordData r;
    EXPECT_TRUE(s.SelectById(id, r)) << s.lastError;
    return r;
}

bool saveAs(MRecordBase& s, int id, TRecordData rec, const TRecordData& readAs) {
    std::error_code ec;
    std::filesystem::create_directories(s.CommentFolder(), ec);
    return s.UpdateWithComment(
        id, rec, s.CommentPath(rec.remarkFile),
        [&rec](const std::string& path) { return hex::WriteCommentFile(path, rec.remarkText); }, &readAs);
}

}  // namespace

TEST(TwoCopies, ASaveOverWhatTheOtherCopyChangedIsRefused) {
    struct Step {
        const char* what;
        std::function<bool(MRecordBase& b, int id)> other;  // what B does to the case
        MRecordBase::CaseState state;
        const char* says;
    };
    const Step steps[] = {
        {"B saves its comment",
         [](MRecordBase& b, int id) {
             TRecordData r = readBack(b, id);
             r.remarkText = "乙写的评语";
             return saveAs(b, id, r, readBack(b, id));
         },
         MRecordBase::CaseState::Changed, "评语"},
        {"B moves it to another category",
         [](MRecordBase& b, int id) {
             TRecordData r = readBack(b, id);
             r.className = "婚姻";
             return b.Update(id, r);
         },
         MRecordBase::CaseState::Changed, "婚姻"},
        {"B renames its category",
         [](MRecordBase& b, int id) {
             return SetCasesCategory(b, {id}, "远行").empty();
         },
         MRecordBase::CaseState::Changed, "远行"},
        {"B changes the question",
         [](MRecordBase& b, int id) {
             TRecordData r = readBack(b, id);
             r.cast.question = "另问一事";
             return b.Update(id, r);
         },
         MRecordBase::CaseState::Changed, "内容"},
        {"B deletes it", [](MRecordBase& b, int id) { return b.Delete(id); }, MRecordBase::CaseState::Missing,
         "删除"},
        {"B deletes its category", [](MRecordBase& b, int id) { return DeleteCategoryCases(b, {id}).empty(); },
         MRecordBase::CaseState::Missing, "删除"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        TempApp app;
        MRecordBase a, b;
        ASSERT_EQ(a.Open(app.db(), false, app.dir()), 0);
        TRecordData c = sampleCase("客02000");
        const int id = a.Insert(c);
        ASSERT_GT(id, 0);
        ASSERT_EQ(b.Open(app.db(), false, app.dir()), 0);
        const TRecordData readByA = readBack(a, id);
        ASSERT_TRUE(step.other(b, id)) << b.lastError;
        const auto before = sql(app.db(), "select * from case_data");

        TRecordData edit = readByA;
        edit.remarkText = "甲写的评语";
        EXPECT_FALSE(saveAs(a, id, edit, readByA));
        EXPECT_EQ(a.LastCaseState(), step.state);
        EXPECT_NE(a.lastError.find(step.says), std::string::npos) << a.lastError;
        EXPECT_NE(a.lastError.find("没有保存"), std::string::npos) << a.lastError;
        // Nothing of B's work is gone.
        EXPECT_EQ(sql(app.db(), "select * from case_data"), before);
    }
}

TEST(TwoCopies, ASaveOverItsOwnReadingGoesThroughAgainAndAgain) {
    TempApp app;
    MRecordBase a;
    ASSERT_EQ(a.Open(app.db(), false, app.dir()), 0);
    TRecordData c = sampleCase("客");
    const int id = a.Insert(c);
    ASSERT_GT(id, 0);
    // The form a copy keeps after its own save is what it wrote; reading
    // fills defaults (an empty comment, an empty question), which must not
    // count as another copy's change.
    TRecordData readAs = readBack(a, id);
    for (const char* comment : {"一", "", "三"}) {
        SCOPED_TRACE(comment);
        TRecordData edit = readAs;
        edit.remarkText = comment;
        edit.cast.question = comment;
        edit.cast.name = std::string(40, 'x');  // cut on saving
        ASSERT_TRUE(saveAs(a, id, edit, readAs)) << a.lastError;
        EXPECT_EQ(a.LastCaseState(), MRecordBase::CaseState::Same);
        readAs = edit;
    }
}

TEST(TwoCopies, TheLastIdFollowsTheOtherCopysSaves) {
    TempApp app;
    MRecordBase a, b;
    ASSERT_EQ(a.Open(app.db(), false, app.dir()), 0);
    for (int i = 0; i < 3; ++i) {
        TRecordData r = sampleCase("甲" + std::to_string(i));
        ASSERT_GT(a.Insert(r), 0);
    }
    ASSERT_EQ(b.Open(app.db(), false, app.dir()), 0);
    TRecordData late = sampleCase("乙后存");
    ASSERT_EQ(b.Insert(late), 4);
    EXPECT_EQ(a.GetPrimaryId(), 3);
    EXPECT_EQ(a.RefreshPrimaryId(), 4);
    EXPECT_EQ(a.GetPrimaryId(), 4);
    std::vector<int> hits;
    ASSERT_TRUE(a.FuzzySearch({"乙后存"}, hits));
    EXPECT_EQ(hits, std::vector<int>{4});
    // Never lower: a delete of the newest case leaves the last id.
    ASSERT_TRUE(b.Delete(4));
    EXPECT_EQ(a.RefreshPrimaryId(), 4);
}

TEST(TwoCopies, TheCategoryListKeepsWhatTheOtherCopyChanged) {
    TempApp app;
    MRecordBase a, b;
    ASSERT_EQ(a.Open(app.db(), false, app.dir()), 0);
    ASSERT_TRUE(a.WriteClassList({"甲", "乙", "丙", "丁"}));
    ASSERT_EQ(b.Open(app.db(), false, app.dir()), 0);
    std::vector<std::string> readByA;
    ASSERT_TRUE(a.ReadClassList(readByA));
    // B adds one and renames one while A's editor is open.
    ASSERT_TRUE(b.WriteClassList({"甲", "乙二", "丙", "丁", "戊"}));
    // A moved 丁 up, added 己 and deleted 丙.
    ASSERT_TRUE(a.WriteClassList({"甲", "丁", "乙", "己"}, readByA)) << a.lastError;
    std::vector<std::string> now;
    ASSERT_TRUE(a.ReadClassList(now));
    EXPECT_EQ(now, (std::vector<std::string>{"甲", "丁", "己", "乙二", "戊"}));
    // Without another copy's change the list is written as arranged.
    ASSERT_TRUE(a.WriteClassList({"戊", "甲"}, now));
    ASSERT_TRUE(a.ReadClassList(now));
    EXPECT_EQ(now, (std::vector<std::string>{"戊", "甲"}));
}
