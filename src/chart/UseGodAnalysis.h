#pragma once
// The use-god analysis of the six-line layout: the use god and its strength,
// what the world, moving and flying lines do to it, its 原神 and 忌神, the world
// and response lines, the timing and the stars of every line.
#include <span>
#include <string>

#include "chart/ChartText.h"

// The analysis blocks, starting with the heading "爻像解析：".
void WriteUseGodAnalysis(const ChartTextInput& in, hex::RichText& out);
// Strength 0..2 of the 原神 or 忌神 from the scores of the lines holding it
// (two lines share it: half their sum); -1 when no line holds it.
int GodStrength(std::span<const int> scores);
// Six-harmony / six-clash main hexagram and an echo of the trigram holding the use god.
std::string WriteGuaPatternNotes(const ChartData& chart);
// The timing sentences for a use god (count 0 = hidden; score 0..2; line;
// branch). The topics call it as well.
std::string JudgeYingQi(const ChartData& chart, int count, int score, int line, int branch,
                        const hex::TextStore& texts = hex::TextStore::Program());
