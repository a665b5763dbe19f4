/*
 * Finds a method by exact name across the family tables, each ended by an empty name, and gives
 * nullptr when none has it.
 */
#include "kavelune/webdata/data_methods.h"

namespace kavelune::webdata {

DataMethodFn find_data_method(std::string_view name) {
  for (const DataMethodEntry* family : {kWordMethods, kDictIoMethods, kTempMethods, kShadowMethods, kStatsMethods,
                                         kThemeMethods, kQuickMethods, kPhraseMethods}) {
    for (const DataMethodEntry* m = family; !m->name.empty(); ++m) {
      if (m->name == name) return m->run;
    }
  }
  return nullptr;
}

}  // namespace kavelune::webdata
