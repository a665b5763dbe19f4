// kavelune/webdata/data_methods.h: the user-data method families (words, their export and
// import, temporary words and selection counts, candidate rules, statistics, themes, quick
// input and phrases), found by name.
#pragma once

#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "kavelune/base/result.h"

namespace kavelune::coordinator {
class Coordinator;
}

namespace kavelune::webdata {

using DataMethodFn = Result<nlohmann::json> (*)(coordinator::Coordinator& c, const nlohmann::json& params);

// Nothing for a name that is not one of these families' methods.
DataMethodFn find_data_method(std::string_view name);

// One entry per family file, each a list ending with an empty name.
struct DataMethodEntry {
  std::string_view name;
  DataMethodFn run = nullptr;
};
extern const DataMethodEntry kWordMethods[];
extern const DataMethodEntry kDictIoMethods[];
extern const DataMethodEntry kTempMethods[];
extern const DataMethodEntry kShadowMethods[];
extern const DataMethodEntry kStatsMethods[];
extern const DataMethodEntry kThemeMethods[];
extern const DataMethodEntry kQuickMethods[];
extern const DataMethodEntry kPhraseMethods[];

}  // namespace kavelune::webdata
