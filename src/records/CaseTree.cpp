/*
 * Builds the case tree's entries: each case's list line, a time key (the Julian day of its solar
 * date, lunar input converted first) and a surname key (the pinyin initial times 1000 plus the
 * rank in kSurnames). CollectCaseItems reads every listed id in one ScanCases pass, with one
 * CaseKeyMaker per slice, and keeps the entries in the order of the id list. It then sorts them
 * with SortCaseItems and reports which categories of classList hold any entry. SortedInsert and
 * EqualKeyInsertPos find where a new entry belongs in a list already sorted by the same mode,
 * using the same tie rule as SortCaseItems.
 */
#include "records/CaseTree.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "common/TextUtil.h"
#include "records/CaseSearchScan.h"
#include "records/RecordBase.h"

namespace {

const char* const kSurnames =
    "赵钱孙李周吴郑王冯陈褚卫蒋沈韩杨朱秦尤许何吕施张孔曹严华金魏陶姜戚谢邹喻柏水窦章云苏潘葛奚范彭郎鲁韦昌马苗凤花方俞"
    "任袁柳酆鲍史唐费廉岑薛雷贺倪汤滕殷罗毕郝邬安常乐于时傅皮卞齐康伍余元卜顾孟平黄和穆萧尹姚邵舒汪祁毛禹狄米贝明臧计伏"
    "成戴谈宋茅庞熊纪屈项祝董杜阮蓝闵席季麻强贾路娄危江童颜郭梅盛林刁钟徐邱骆高夏蔡田樊胡凌霍虞万支柯咎管卢莫经房裘缪干"
    "解应宗宣丁贲邓郁单杭洪包诸左石崔吉钮龚程嵇邢滑裴陆荣翁荀羊於惠甄加封芮羿储靳汲邴糜松井段富巫乌焦巴弓牧隗山谷车候宓"
    "蓬全郗班仰秋仲尹宫宁仇栾暴甘钭厉戎祖武符刘詹束龙叶辛司韶郜黎蓟薄印宿白怀蒲台从鄂索咸籍赖卓蔺屠蒙池乔阴胥能苍双闻莘"
    "党翟谭贡劳逄姬申扶堵冉宰郦雍璩桑桂濮牛寿通边扈燕冀郏浦尚农温别庄晏柴瞿阎充慕连茹习宦艾鱼容向古易慎戈廖庚终暨居衡步"
    "都耿满弘匡国文寇广禄阙东殳沃利蔚越夔隆师巩厍聂晁勾敖融冷訾辛阚那简饶空曾毋沙乜养鞠须丰巢关蒯相查后红游竺权逯盖益桓"
    "公晋楚法汝鄢涂钦缑亢况有商牟佘佴伯赏墨哈谯笪年爱阳佟琴言福百家姓续岳帅";

// Converted once to UTF-32 so that find matches whole characters rather than bytes of one.
const std::u32string& surnames32() {
    static const std::u32string s = hex::toU32(kSurnames);
    return s;
}

// Time modes order by TimeKey; every other mode orders by SurnameKey, widened to double so both
// share one comparison.
double primary(const TCusTreeItem& it, int mode) {
    return mode == kSortTimeDesc || mode == kSortTimeAsc ? it.TimeKey : static_cast<double>(it.SurnameKey);
}

std::string lowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

}  // namespace

std::string SurnameString() { return kSurnames; }

// Ranks are 1-based, so 0 means the character is not in the list; a character listed twice takes
// its first position.
int SurnameRank(char32_t ch) {
    const size_t p = surnames32().find(ch);
    return p == std::u32string::npos ? 0 : static_cast<int>(p) + 1;
}

std::string CaseLineText(const TRecordData& rec) {
    const CastInput& c = rec.cast;
    std::string line = hex::padRight(c.name, 8);
    line += c.lunarInput ? " 农" : " 公";
    if (c.lunarInput && c.leapMonth) line += "闰";
    char buf[64];
    // Astronomical year 0 is printed as -1, and -1 as -2.
    const int year = c.date.year < 1 ? c.date.year - 1 : c.date.year;
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d ", year, c.date.month, c.date.day, c.date.hour,
                  c.date.minute);
    line += buf;
    line += c.question;
    return line;
}

// The lunar conversion's message is dropped; a failed conversion only makes the case unkeyable.
bool CaseKeyMaker::TimeKey(const CastInput& cast, double& key) {
    MDateRec solar = cast.date;
    if (cast.lunarInput) {
        std::string message;
        if (!dates_.LunarToSolar(cast.date, solar, cast.leapMonth != 0, message)) return false;
    }
    key = dates_.ToJulianDay(solar);
    return true;
}

int32_t CaseKeyMaker::SurnameKey(const std::string& name) {
    const std::u32string u = hex::toU32(name);
    // An empty name gets 32000, the same prefix as a character whose pinyin comes back empty.
    if (u.empty()) return 32 * 1000;
    const char32_t first = u[0];
    if (auto it = keyCache_.find(first); it != keyCache_.end()) return it->second;
    // The name's first character as GBK; one GBK lacks becomes "?", as a
    // conversion to GBK makes it.
    std::string gbk = first < 0x10000 ? hex::gbkBytesOf(first) : std::string();
    if (gbk.empty()) gbk.push_back('?');
    const std::string py = im_.ToPinyin(gbk, 0);
    // A letter from a two-byte GBK character is raised to a capital, while a one-byte character
    // keeps its case. For example, pinyin "zhang" gives 'Z' (90), so the key is 90000 plus 张's
    // rank.
    int c = py.empty() ? 32 : static_cast<signed char>(py[0]);
    if (gbk.size() == 2 && c >= 'a' && c <= 'z') c -= 'a' - 'A';
    const int32_t key = 1000 * c + SurnameRank(first);
    keyCache_.emplace(first, key);
    return key;
}

// With kSortNone both keys stay 0. The result is false only when the time key fails, and id, text
// and image are already filled by then.
bool CaseKeyMaker::MakeItem(const TRecordData& rec, int sortMode, TCusTreeItem& item) {
    item.id = rec.id;
    item.className = rec.className;
    item.text = CaseLineText(rec);
    item.image = rec.cast.sex ? 1 : 0;
    item.TimeKey = 0;
    item.SurnameKey = 0;
    if (sortMode == kSortNone) return true;
    if (!TimeKey(rec.cast, item.TimeKey)) return false;
    item.SurnameKey = SurnameKey(rec.cast.name);
    return true;
}

// Walks back to the first entry with the equal primary key, then forward past the equal entries
// that sort before item. Time modes take surname keys ascending, and surname modes take times
// descending.
size_t EqualKeyInsertPos(size_t mid, const TCusTreeItem& item, const std::vector<TCusTreeItem>& items,
                         int sortMode) {
    const double key = primary(item, sortMode);
    size_t first = mid;
    while (first > 0 && primary(items[first - 1], sortMode) == key) --first;
    const bool timeMode = sortMode == kSortTimeDesc || sortMode == kSortTimeAsc;
    size_t pos = first;
    while (pos < items.size() && primary(items[pos], sortMode) == key &&
           (timeMode ? item.SurnameKey >= items[pos].SurnameKey : item.TimeKey <= items[pos].TimeKey))
        ++pos;
    return pos;
}

size_t SortedInsert(const TCusTreeItem& item, const std::vector<TCusTreeItem>& items, int sortMode) {
    if (items.empty()) return 0;
    // When no entry has an equal key, lo ends at the insertion point. For example, with descending
    // keys 9, 5, 2, a new key of 4 ends with lo at 2.
    long lo = 0, hi = static_cast<long>(items.size()) - 1;
    const double key = primary(item, sortMode);
    // Modes 1 and 4 put large keys first.
    const bool largeFirst = sortMode == kSortTimeDesc || sortMode == kSortSurnameDesc;
    while (lo <= hi) {
        const long mid = lo + (hi - lo) / 2;
        const double m = primary(items[static_cast<size_t>(mid)], sortMode);
        if (key == m) return EqualKeyInsertPos(static_cast<size_t>(mid), item, items, sortMode);
        if ((key > m) == largeFirst) hi = mid - 1;
        else lo = mid + 1;
    }
    return static_cast<size_t>(lo);
}

void SortCaseItems(std::vector<TCusTreeItem>& items, int sortMode) {
    // kSortNone and unknown modes leave the list order untouched.
    if (sortMode < kSortTimeDesc || sortMode > kSortSurnameDesc) return;
    const bool largeFirst = sortMode == kSortTimeDesc || sortMode == kSortSurnameDesc;
    const bool timeMode = sortMode == kSortTimeDesc || sortMode == kSortTimeAsc;
    std::stable_sort(items.begin(), items.end(), [&](const TCusTreeItem& a, const TCusTreeItem& b) {
        const double pa = primary(a, sortMode), pb = primary(b, sortMode);
        if (pa != pb) return largeFirst ? pa > pb : pa < pb;
        // Equal primary keys: surname key ascending, or time descending.
        return timeMode ? a.SurnameKey < b.SurnameKey : a.TimeKey > b.TimeKey;
    });
}

bool CollectCaseItems(MRecordBase& store, const std::vector<int>& ids, int sortMode,
                      const std::vector<std::string>& classList, std::vector<TCusTreeItem>& items,
                      std::vector<std::string>& categories, const std::atomic<bool>* stop, std::string& error) {
    items.clear();
    categories.clear();
    error.clear();
    // Only positive ids count. When there are none, hi stays 0, nothing is scanned and items comes
    // back empty.
    int lo = INT32_MAX, hi = 0;
    for (int id : ids)
        if (id > 0) {
            lo = std::min(lo, id);
            hi = std::max(hi, id);
        }
    // One pass over the id range, cut into slices read side by side; a case
    // read once serves every place the id holds in the list.
    std::unordered_map<int, size_t> slotOf;
    std::vector<TCusTreeItem> made;
    std::vector<char> ok;
    if (hi > 0) {
        slotOf.reserve(ids.size());
        // Each distinct id gets one slot, in order of first appearance, so a repeated id is read
        // and keyed once.
        for (int id : ids)
            if (id > 0 && !slotOf.count(id)) {
                const size_t s = slotOf.size();
                slotOf.emplace(id, s);
            }
        made.resize(slotOf.size());
        ok.assign(slotOf.size(), 0);
        // One key maker per slice of the scan: each keeps caches of its own.
        std::vector<CaseKeyMaker> keys(static_cast<size_t>(CaseScanSlices(lo, hi)));
        int slices = 1;
        const int rc = ScanCases(
            store, lo, hi, [&](int id) { return slotOf.count(id) != 0; },
            [&](int slice, const CaseScanRow& row) {
                const size_t s = slotOf.at(row.rec.id);
                // Ids with no stored row are never handed over, so their ok stays 0 and they are
                // dropped below.
                ok[s] = keys[static_cast<size_t>(slice)].MakeItem(row.rec, sortMode, made[s]) ? 1 : 0;
                return true;
            },
            stop, slices, error);
        // A result of 2 (damaged pages) is still accepted: the unreadable cases are simply
        // missing.
        if (rc != 1 && rc != 2) return false;
    }
    std::vector<int> counts(classList.size(), 0);
    // Category names compare without regard to the case of Latin letters; the
    // first of equal entries counts.
    std::unordered_map<std::string, size_t> classIndex;
    for (size_t k = 0; k < classList.size(); ++k) classIndex.emplace(lowerAscii(classList[k]), k);
    auto countCategory = [&](const std::string& name) {
        auto c = classIndex.find(lowerAscii(name));
        if (c != classIndex.end()) ++counts[c->second];
    };
    items.reserve(ids.size());
    // An id listed twice yields two entries and is counted twice.
    for (int id : ids) {
        auto it = slotOf.find(id);
        if (it == slotOf.end() || !ok[it->second]) continue;
        items.push_back(made[it->second]);
        countCategory(items.back().className);
    }
    // The sort is stable, so entries with identical keys keep the order of the id list.
    SortCaseItems(items, sortMode);
    for (size_t k = 0; k < classList.size(); ++k)
        if (counts[k] > 0) categories.push_back(classList[k]);
    return true;
}
