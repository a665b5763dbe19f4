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

// The user and temporary words every pinyin scheme reads, under one storage key, so that words
// learned in full pinyin show in double pinyin and in the pinyin half of a mixed scheme; a code
// holding a ü is asked under both its spellings (u_spellings).
std::shared_ptr<lexicon::CompositeDict> pinyin_user_dicts(std::shared_ptr<lexicon::Store> store);

// The ü spellings of the store's own pinyin keys (selection counts, hidden and pinned
// candidates), which keep no syllable mask: another spelling of a code stands for it where the
// best split of that spelling reads each changed letter inside one syllable lüe or nüe, so a
// key "nver" (nv er) never stands for "nuer" (nu er).
lexicon::CodeSpellings pinyin_key_spellings();

}  // namespace kavelune::engine::pinyin
