// libFuzzer target for the older case file: any bytes, taken as 332-byte
// records, must decode without reading outside a record and give valid UTF-8;
// once cleaned as the conversion cleans them, a case must come back from the
// store's columns as it went in.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "common/NameCleaner.h"
#include "common/TextUtil.h"
#include "records/OldCaseFile.h"
#include "records/RecordBase.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static MRecordBase store;  // only its column codec is used: no file is opened
    for (size_t at = 0; at == 0 || at < size; at += kOldRecordSize) {
        TOldRecord raw{};  // a short last record is padded with zero bytes
        if (at < size) std::memcpy(raw.data(), data + at, std::min(kOldRecordSize, size - at));
        TRecordData rec;
        DecodeOldRecord(raw, rec);
        const CastInput& c = rec.cast;
        for (const std::string* t : std::initializer_list<const std::string*>{
                 &c.name, &rec.className, &c.place, &rec.remarkFile, &c.question, &c.mainLines, &c.changedLines,
                 &c.methodName, &c.castText})
            check(hex::isValidUtf8(*t));
        check(c.castText.find(' ') == std::string::npos);
        check(c.useGod < 13);

        // The conversion's cleaning: a category is then a usable list item.
        if (!rec.cast.place.empty()) hex::SanitizeName(rec.cast.place, 150);
        hex::CleanCategoryName(rec.className);
        hex::SanitizeName(rec.cast.name, 10);
        check(!rec.className.empty() && rec.className.find(' ') == std::string::npos);

        std::vector<std::string> values;
        store.RecordToValues(rec, values);
        TRecordData back;
        store.ValuesToRecord(values, back);
        const CastInput& s = rec.cast;
        const CastInput& b = back.cast;
        check(b.name == s.name && b.place == s.place && b.methodName == s.methodName && b.castText == s.castText);
        check(back.className == rec.className);
        check(s.question.empty() || b.question == s.question);
        check(b.date == s.date && b.birthYear == s.birthYear && b.method == s.method && b.useGod == s.useGod);
        check(b.provinceIndex == s.provinceIndex && b.cityIndex == s.cityIndex && b.timeStyle == s.timeStyle);
        check(b.totalNumber == s.totalNumber && b.lowerNumber == s.lowerNumber && b.upperNumber == s.upperNumber);
        check((b.lunarInput != 0) == (s.lunarInput != 0) && (b.leapMonth != 0) == (s.leapMonth != 0));
        check((b.sex != 0) == (s.sex != 0));
    }
    return 0;
}
