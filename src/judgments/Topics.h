#pragma once
// The eleven topic judgments. Each replaces `text` with its header and
// appends its reading; it changes nothing in the engine but the contents of
// its explanation filter.
#include <string>

class CHexloreEx;

void JudgeCaiYun(CHexloreEx& engine, std::string& text);    // 财运
void JudgeXingRen(CHexloreEx& engine, std::string& text);   // 行人
void JudgeFangWu(CHexloreEx& engine, std::string& text);    // 住宅
void JudgeJiBing(CHexloreEx& engine, std::string& text);    // 疾病
void JudgeTianQi(CHexloreEx& engine, std::string& text);    // 天气
void JudgeKaoXue(CHexloreEx& engine, std::string& text);    // 考学
void JudgeShengYi(CHexloreEx& engine, std::string& text);   // 生意
void JudgeHunYun(CHexloreEx& engine, std::string& text);    // 婚姻
void JudgeShiWu(CHexloreEx& engine, std::string& text);     // 失物
void JudgeGuanSong(CHexloreEx& engine, std::string& text);  // 官讼
void JudgeYinZhai(CHexloreEx& engine, std::string& text);   // 阴宅
