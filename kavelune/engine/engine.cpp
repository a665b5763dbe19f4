/*
 * Gives each engine kind its fixed display name; a value outside the listed kinds leaves the
 * switch and yields "Unknown".
 */
#include "kavelune/engine/engine.h"

namespace kavelune::engine {

std::string_view engine_kind_name(EngineKind kind) {
  switch (kind) {
    case EngineKind::pinyin: return "Pinyin";
    case EngineKind::code_table: return "CodeTable";
    case EngineKind::mixed: return "Mixed";
    case EngineKind::english: return "English";
  }
  return "Unknown";
}

}  // namespace kavelune::engine
