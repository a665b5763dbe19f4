#include "kavelune/store/stats_export.h"

#include <nlohmann/json.hpp>

#include "kavelune/store/store.h"

namespace kavelune::store {

Result<std::string> write_stats_jsonl(Store& store) {
  auto days = store.list_daily_stats("0000-01-01", "9999-12-31");
  if (!days) return std::unexpected(days.error());
  std::string out;
  for (const auto& [date, stats] : *days) {
    const nlohmann::json line = {{"date", date}, {"stat", daily_stats_sorted_json(stats)}};
    out += line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    out += '\n';
  }
  return out;
}

}  // namespace kavelune::store
