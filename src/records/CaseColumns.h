#pragma once
// The 18 columns of a case row (table case_data), in their stored order: the
// one list every statement over whole case rows is built from.
namespace hex {

inline constexpr int kCaseColumnCount = 18;
inline constexpr const char* kCaseColumns[kCaseColumnCount] = {
    "id",         "name", "sex",  "className", "dateY", "dateNum",   "dateStyle", "addrInd", "addrName",
    "addrNum",    "remarkFile", "tag1", "tag2", "guaSymbol", "event", "guaExtend", "guaTag", "remarkText"};

#define HEX_CASE_COLUMNS                                                                                 \
    "id,name,sex,className,dateY,dateNum,dateStyle,addrInd,addrName,addrNum,remarkFile,tag1,tag2,guaSymbol," \
    "event,guaExtend,guaTag,remarkText"

inline constexpr const char* kCaseColumnList = HEX_CASE_COLUMNS;
inline constexpr const char* kCaseSelectSql = "select " HEX_CASE_COLUMNS " from case_data ";
inline constexpr const char* kCaseInsertSql =
    "insert into case_data(" HEX_CASE_COLUMNS ") values(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16,?17,?18)";
// Columns 2-18 of the row whose id is ?1.
inline constexpr const char* kCaseUpdateSql =
    "update case_data set name=?2,sex=?3,className=?4,dateY=?5,dateNum=?6,dateStyle=?7,addrInd=?8,"
    "addrName=?9,addrNum=?10,remarkFile=?11,tag1=?12,tag2=?13,guaSymbol=?14,event=?15,guaExtend=?16,"
    "guaTag=?17,remarkText=?18 where id=?1";

#undef HEX_CASE_COLUMNS

}  // namespace hex
