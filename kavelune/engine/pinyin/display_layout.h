// kavelune/engine/pinyin/display_layout.h: the double-pinyin layout of the active scheme, for the
// composition display.
#pragma once

#include <memory>

#include "kavelune/engine/engine_manager.h"
#include "kavelune/engine/pinyin/shuangpin_layout.h"

namespace kavelune::engine::pinyin {

// The layout of the manager's active scheme, none when that scheme is not in double-pinyin mode
// or its layout does not load (warned once per scheme). Asked on every composition change, so
// the answer stays in the manager's one-entry cache until the active scheme differs or the
// scheme is invalidated.
std::shared_ptr<const ShuangpinLayout> display_shuangpin_layout(EngineManager& manager);

}  // namespace kavelune::engine::pinyin
