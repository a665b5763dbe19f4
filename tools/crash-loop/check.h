// tools/crash-loop/check.h: what one kill run of kv_crash_loop must show: the store kept every
// acknowledged commit, at most the one in flight besides, and the next start opened it cleanly.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "kavelune/store/store.h"

namespace kavelune::crash_loop {

// Selection counts by code and text, "code\ttext".
using Counts = std::map<std::string, uint64_t>;

// The problems of one run, empty when it passed: the stored increase of each word at least its
// acknowledged commits, at most one more over all words (the commit in flight at the kill), no
// count falling, and something typed at all.
std::vector<std::string> check_run(const Counts& before, const Counts& after, const Counts& acknowledged);

// The problems of the log a start wrote: it must tell the store opened, and hold no error line.
std::vector<std::string> check_start_log(std::string_view log);

// The stored counts of `keys` ("code\ttext") under `scheme`; a word without a record counts 0.
Result<Counts> stored_counts(store::Store& store, std::string_view scheme, const std::vector<std::string>& keys);

}  // namespace kavelune::crash_loop
