#pragma once
// The function reference the script editor shows (dat/解释语言.rtf): an
// introduction with the conventions every function follows, then one entry
// per script function with its argument list, what it gives, a short script
// and what that script prints over a sample chart. It is written from the one
// function table at build time, so the reference cannot drift from the
// functions; the tests run every example in the machine and compare.
//
// The editor finds an entry by the first "name(" in the document. Some names
// end with another name (算四柱 and 四柱, 日空亡 and 空亡), so the reference
// puts such an entry after the entry of the shorter name.
#include <cstddef>
#include <string>
#include <vector>

#include "calendar/DateRec.h"
#include "common/Rtf.h"

namespace hex::script {

struct ScriptFunctionInfo;

// Where the reference lives under the program folder.
inline constexpr const char* kReferenceFile = "dat/解释语言.rtf";

// The chart the examples print from: a cast of six line digits (top line
// first) at a solar date, with the querent the examples name.
struct ReferenceSample {
    const char* mainLines;
    MDateRec date;
    int sex;          // 1 man
    const char* name;
    int useGod;       // 妻财
};
const ReferenceSample& ReferenceSampleCast();

// The table indexes of the functions in the order of the reference.
std::vector<size_t> ReferenceOrder();
// The first line of an entry: name and argument list, "主卦六亲(爻位, [名称])".
std::string ReferenceHeading(const ScriptFunctionInfo& f);

RtfDocument ScriptReferenceDocument();
std::string ScriptReferenceRtf();
// Writes the reference as an RTF file (through a temporary file).
bool WriteScriptReference(const std::string& path);

}  // namespace hex::script
