/*
 * Judges a crash run from its commit counts and its start log. `stored_counts` reads the counts of
 * given keys from the store, in the form `check_run` compares with what was acknowledged, and
 * `check_start_log` looks at the log text alone. Both checks return a list of problems, empty when
 * the run passes.
 */
#include "tools/crash-loop/check.h"

#include <set>

#include <fmt/format.h>

namespace kavelune::crash_loop {

// With 5 before, 8 after and 2 acknowledged, the growth of 3 leaves 1 unacknowledged, which
// passes; 4 acknowledged would be reported as a loss.
std::vector<std::string> check_run(const Counts& before, const Counts& after, const Counts& acknowledged) {
  std::vector<std::string> problems;
  uint64_t typed = 0;
  for (const auto& [key, n] : acknowledged) typed += n;
  if (typed == 0) problems.push_back("nothing was typed");
  // The union of the keys, so one absent from a map is still compared, as 0.
  std::set<std::string> keys;
  for (const Counts* counts : {&before, &after, &acknowledged}) {
    for (const auto& [key, n] : *counts) keys.insert(key);
  }
  const auto at = [](const Counts& counts, const std::string& key) {
    const auto it = counts.find(key);
    return it == counts.end() ? uint64_t{0} : it->second;
  };
  uint64_t unacknowledged = 0;
  for (const std::string& key : keys) {
    const uint64_t was = at(before, key), now = at(after, key), acked = at(acknowledged, key);
    // Tested first because the counts are unsigned: `now - was` would wrap round.
    if (now < was) {
      problems.push_back(fmt::format("{}: the stored count fell from {} to {}", key, was, now));
      continue;
    }
    if (now - was < acked) {
      problems.push_back(fmt::format("{}: {} acknowledged, {} stored", key, acked, now - was));
    } else {
      unacknowledged += now - was - acked;
    }
  }
  // Summed over all keys, so the allowance of one is for the whole run.
  if (unacknowledged > 1) {
    problems.push_back(fmt::format("{} commits stored that were never acknowledged (at most the one in flight may be)",
                                   unacknowledged));
  }
  return problems;
}

std::vector<std::string> check_start_log(std::string_view log) {
  std::vector<std::string> problems;
  if (log.find("Store opened: ") == std::string_view::npos) problems.push_back("the log does not tell the store opened");
  // Lines begin "2026-01-02 03:04:05.678 LEVEL ": the level sits in columns 24 to 28.
  for (size_t start = 0; start < log.size();) {
    size_t end = log.find('\n', start);
    if (end == std::string_view::npos) end = log.size();
    const std::string_view line = log.substr(start, end - start);
    if (line.size() > 29 && line.substr(24, 5) == "ERROR") problems.push_back(fmt::format("error logged: {}", line));
    start = end + 1;
  }
  return problems;
}

Result<Counts> stored_counts(store::Store& store, std::string_view scheme, const std::vector<std::string>& keys) {
  std::vector<store::FreqKey> wanted;
  for (const std::string_view key : keys) {
    // A key is code, tab, text; without a tab it is all code and the text is empty.
    const size_t tab = key.find('\t');
    wanted.push_back({scheme, key.substr(0, tab), tab == std::string_view::npos ? "" : key.substr(tab + 1)});
  }
  auto values = store.get_freqs(wanted);
  if (!values) return fail(values.error());
  Counts counts;
  // Values are matched to keys by position, and a key with no record counts 0.
  for (size_t i = 0; i < keys.size(); ++i) counts[keys[i]] = (*values)[i] ? (*values)[i]->count : 0;
  return counts;
}

}  // namespace kavelune::crash_loop
