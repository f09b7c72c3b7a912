// Kept apart from the rest of the frame: only the four timing topics pull in
// the use-god analysis.
#include "chart/UseGodAnalysis.h"
#include "judgments/TopicFramework.h"

void AppendTiming(TopicContext& ctx, std::string& text, int count, int score, int line, int branch) {
    text += "\r\n●定应期:";
    text += JudgeYingQi(ctx.chart, count, score, line, branch, ctx.texts);
}
