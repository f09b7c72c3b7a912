/*
 * Each Add call goes through add, which drops a sentence already given in any class and stores it
 * only when that class's option is on. Compose then joins the three kept lists in a fixed order.
 */
#include "chart/ExplainFilter.h"

void MExplainFilter::SetOptions(const ChartSettings& settings) {
    options_ = settings;
    // Setting options also resets the separator, so a SetSeparator call must come after SetOptions
    // to take effect.
    separator_ = "\r\n";
}

void MExplainFilter::Clear() {
    neutral_.clear();
    good_.clear();
    bad_.clear();
    given_.clear();
}

void MExplainFilter::add(std::vector<std::string>& list, bool keep, const char* mark, std::string_view text) {
    // Two lines (or two rules) can arrive at the same sentence; a reading
    // says it once.
    for (const std::string& seen : given_)
        if (seen == text) return;
    // The sentence is recorded even when its class is dropped, so the same text added later to a
    // kept class stays out.
    given_.emplace_back(text);
    if (!keep) return;
    // With bPreSymbol off the mark is left out and the text stands alone.
    std::string s = options_.bPreSymbol ? mark : "";
    s += text;
    list.push_back(std::move(s));
}

void MExplainFilter::AddNeutral(std::string_view text) { add(neutral_, options_.bExplainNeutral, "●", text); }
void MExplainFilter::AddGood(std::string_view text) { add(good_, options_.bExplainGood, "★", text); }
void MExplainFilter::AddBad(std::string_view text) { add(bad_, options_.bExplainBad, "☆", text); }

std::string MExplainFilter::Compose() const {
    std::string out;
    for (const auto* list : {&neutral_, &good_, &bad_})
        for (const std::string& s : *list) {
            out += s;
            out += separator_;
        }
    return out;
}
