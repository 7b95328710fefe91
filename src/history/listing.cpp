/*
 * Reads a page of runs, newest first, and pairs each with its change against the next-older run of
 * the same machine key, test type and multi-core flag. The page is walked from oldest to newest, a
 * map keeping each kind's last index, so most neighbours are found on the page; only a kind's
 * oldest run on a full page is looked up in the store.
 */
#include "history/listing.h"

#include "history/change.h"

#include <cstdint>
#include <map>
#include <string>
#include <tuple>

namespace zentaro::history {

namespace {

using KindKey = std::tuple<std::string, std::string, bool>;

KindKey KeyOf(const Run& run) {
    return {run.machineKey, run.testType, run.multiCore};
}

} // namespace

Answer<std::vector<ListedRun>> ListRuns(HistoryStore& store, const Filter& filter,
                                        std::int64_t limit, std::int64_t offset) {
    Answer<std::vector<ListedRun>> answer;
    // Limits of 0 or less, or beyond int, go to the store as -1.
    const bool limited = limit > 0 && limit <= INT32_MAX;
    Answer<std::vector<Run>> rows =
        store.Runs(filter, limited ? static_cast<int>(limit) : -1, offset);
    answer.outcome = rows.outcome;
    if (!rows.outcome.done)
        return answer;
    // With limit 200, 200 rows back may leave older runs past the page; 150 back means none exist,
    // so an unmatched run is first.
    const bool cut = limit > 0 && static_cast<std::int64_t>(rows.value.size()) >= limit;
    std::vector<ListedRun>& listed = answer.value;
    listed.reserve(rows.value.size());
    for (Run& run : rows.value)
        listed.push_back({std::move(run), std::nullopt, false});
    // Going back in time, the kind's run met last is the previous of the next one.
    std::map<KindKey, std::size_t> older;
    for (std::size_t i = listed.size(); i-- > 0;) {
        const KindKey key = KeyOf(listed[i].run);
        const auto found = older.find(key);
        if (found != older.end()) {
            listed[i].change = ChangeOf(listed[i].run.operationsPerSecond,
                                        listed[found->second].run.operationsPerSecond);
        } else if (cut) {
            const Answer<std::optional<Run>> previous = store.Previous(listed[i].run);
            // A failed look-up discards the whole page and returns that outcome.
            if (!previous.outcome.done) {
                answer.outcome = previous.outcome;
                answer.value.clear();
                return answer;
            }
            if (previous.value)
                listed[i].change = ChangeOf(listed[i].run.operationsPerSecond,
                                            previous.value->operationsPerSecond);
            else
                listed[i].first = true;
        } else {
            listed[i].first = true;
        }
        older[key] = i;
    }
    answer.outcome.done = true;
    return answer;
}

} // namespace zentaro::history
