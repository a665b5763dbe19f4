// kavelune/store/stats_export.h: the stored days as JSON lines, the backup's "stats.jsonl".
#pragma once

#include <string>

#include "kavelune/base/result.h"

namespace kavelune::store {

class Store;

// One line per stored day in key order: {"date":..,"stat":{..}} with every object's keys in
// byte order, each line ending in LF. Empty when no day is stored; days that do not decode are
// left out.
Result<std::string> write_stats_jsonl(Store& store);

}  // namespace kavelune::store
