// kavelune/webdata/stats_days.h: stored statistics days with today's row taken from the live
// counters, for the statistics methods.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kavelune/store/stats.h"

namespace kavelune::store {
class Store;
}

namespace kavelune::webdata {

// Days from `first` to `today` in date order; today's stored row replaced by `live`, or `live`
// appended when today has no row, lies in the range and counted a character. A failing read
// counts as no stored days. Never fails.
std::vector<std::pair<std::string, store::DailyStats>> daily_stats_with_today(store::Store& st, std::string_view first,
                                                                              std::string_view today,
                                                                              const store::DailyStats& live);

// "%Y-%m-%d" of a day counted from 1970-01-01.
std::string format_day_number(int64_t days);

}  // namespace kavelune::webdata
