#pragma once
// Collects the judgment sentences of a topic in three classes, keeps or drops
// each class by the user's options, optionally marks them, and composes them.
#include <string>
#include <string_view>
#include <vector>

#include "chart/ChartRecords.h"

class MExplainFilter {
public:
    // Until SetOptions every class is kept, marked, and separated by "\r\n".
    MExplainFilter() = default;

    void SetOptions(const ChartSettings& settings);
    void SetSeparator(std::string_view text) { separator_ = text; }
    void Clear();

    // A sentence already added since the last Clear (in any class) is not
    // added again.
    void AddNeutral(std::string_view text);
    void AddGood(std::string_view text);
    void AddBad(std::string_view text);

    // Neutral, then favourable, then unfavourable sentences, each followed by
    // the separator. The lists stay.
    std::string Compose() const;

    const ChartSettings& Options() const { return options_; }
    const std::string& Separator() const { return separator_; }

private:
    void add(std::vector<std::string>& list, bool keep, const char* mark, std::string_view text);

    ChartSettings options_;
    std::vector<std::string> neutral_;
    std::vector<std::string> good_;
    std::vector<std::string> bad_;
    std::vector<std::string> given_;  // every sentence added, kept or not
    std::string separator_ = "\r\n";
};
