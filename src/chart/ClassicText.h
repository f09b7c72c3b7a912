#pragma once
// Texts about the main hexagram from the program's own data: the classic with
// its commentaries and a vernacular rendering, the coin lessons, the
// explanation and old line judgments by topic, and the plum-blossom
// (body/use trigram) analysis of the hexagram-image layout.
#include <string>
#include <vector>

#include "chart/ChartText.h"

// The classic's lines of hexagram n (0..63): statement, its two commentaries,
// then each line statement and its commentary; 乾 and 坤 end with 用九 / 用六.
void LoadYiJingText(int n, std::vector<std::string>& list,
                    const hex::TextStore& texts = hex::TextStore::Program());
// Section "[gua<m>]" (m = hexagram number + 1) / "[g<n>]" of the explanation texts.
const std::string& ReadGuaSection(int m, const hex::TextStore& texts = hex::TextStore::Program());
const std::string& ReadYaoDuanSection(int n, const hex::TextStore& texts = hex::TextStore::Program());

// Classic texts and their rendering, with their headings.
void WriteYiJingText(const ChartTextInput& in, hex::RichText& out);
// Coin lesson, explanation and old judgments, with their headings.
void WriteLessonText(const ChartTextInput& in, hex::RichText& out);
// 反吟 / 伏吟 notes on the outer and inner trigram.
std::string WriteTrigramEchoNotes(const ChartData& chart);
// The body/use trigram of the main hexagram: exactly one moving line puts the
// body in the other trigram, otherwise the body holds the world line. True for
// the upper trigram.
bool BodyTrigramIsUpper(const ChartData& chart);
// The plum-blossom analysis block (heading and body).
void WriteGuaImageAnalysis(const ChartTextInput& in, hex::RichText& out);
