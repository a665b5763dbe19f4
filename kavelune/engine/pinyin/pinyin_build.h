// kavelune/engine/pinyin/pinyin_build.h: a pinyin scheme (full or double pinyin, alone or inside
// a mixed scheme) into a ready pinyin engine.
#pragma once

#include <memory>

#include "kavelune/engine/engine_builder.h"
#include "kavelune/engine/pinyin/pinyin_engine.h"

namespace kavelune::engine::pinyin {

// None, after one warning, when the scheme's dictionaries give nothing; a missing grammar model
// or double-pinyin layout only leaves the engine without it.
std::shared_ptr<PinyinEngine> build_pinyin_engine(const BuildInputs& inputs, const scheme::Schema& schema);

}  // namespace kavelune::engine::pinyin
