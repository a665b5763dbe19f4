/*
 * Turns a scheme's settings into a PinyinEngine by collecting its parts one at a time and handing
 * them to make_pinyin_engine. Only the resource folder and the system dictionary are required; a
 * grammar model or layout that fails to load is logged and left out. User and temporary words come
 * from the shared store through pinyin_user_dicts. The other public function supplies the spelling
 * rule for keys that are stored without a syllable mask.
 */
#include "kavelune/engine/pinyin/pinyin_build.h"

#include <fmt/format.h>

#include "kavelune/base/log.h"
#include "kavelune/base/utf8.h"
#include "kavelune/engine/load_dictionary.h"
#include "kavelune/engine/log_targets.h"
#include "kavelune/engine/pinyin_scheme.h"
#include "kavelune/engine/pinyin/shuangpin_decode.h"
#include "kavelune/engine/pinyin/shuangpin_layout.h"
#include "kavelune/lexicon/gram_db.h"
#include "kavelune/lexicon/user_dict.h"
#include "kavelune/scheme/schema_load.h"

namespace kavelune::engine::pinyin {
namespace fs = std::filesystem;
namespace {


// Null means no context scoring. A zero weight or a blank model name returns it without a warning,
// since nothing was asked for; a refused path or a failed open logs one.
std::shared_ptr<const GrammarScorer> open_grammar(const config::PinyinGrammar& grammar, const fs::path& scheme_dir) {
  const std::string_view model = trim(grammar.model);
  if (grammar.weight == 0 || model.empty()) return nullptr;
  // The path is put together before the check only so that the warning can show it; nothing is
  // opened until the check has passed.
  const fs::path path = scheme_dir / "pinyin" / "grammar" / path_from_utf8(std::string(model));
  // The model is named by the configuration; it is read from the grammar folder and nowhere else.
  if (!scheme::is_confined_relative_path(model)) {
    log::warn(kManagerTarget, "Grammar model unavailable ({}), context scoring disabled: {}", path_to_utf8(path),
              "模型路径须是语法模型目录下的相对路径");
    return nullptr;
  }
  auto db = lexicon::GramDb::open(path);
  if (!db) {
    log::warn(kManagerTarget, "Grammar model unavailable ({}), context scoring disabled: {}", path_to_utf8(path),
              db.error().message);
    return nullptr;
  }
  log::info(kManagerTarget, "Loaded grammar model {} ({} units, weight={})", path_to_utf8(path), (*db)->unit_count(),
            grammar.weight);
  return std::make_shared<OctagramScorer>(*db, grammar.weight);
}

// None makes the engine read full pinyin, as the warning says.
std::optional<CompiledLayout> load_layout(const BuildInputs& in, const std::string& id, const FuzzySwitches& fuzzy) {
  auto layout = load_layout_by_id(id, in.resource_dir, in.user_data_dir);
  if (!layout) {
    log::warn(kManagerTarget, "双拼布局 {} 加载失败，回退全拼: {}", id, layout.error().message);
    return std::nullopt;
  }
  FuzzySwitches initials;  // a layout folds only the retroflex initials
  initials.zh_z = fuzzy.zh_z;
  initials.ch_c = fuzzy.ch_c;
  initials.sh_s = fuzzy.sh_s;
  return compile_layout(*layout, initials);
}

}  // namespace

std::shared_ptr<PinyinEngine> build_pinyin_engine(const BuildInputs& in, const scheme::Schema& schema) {
  if (!in.resource_dir) return nullptr;
  // Dictionaries and grammar models are both looked up below this folder.
  const fs::path folder = *in.resource_dir / "schemas";
  auto loaded = load_dictionary(schema.dictionaries, folder, in.user_data_dir);
  if (!loaded) {
    log::warn(kManagerTarget, "load_dictionary returned None for schema {}", in.id);
    return nullptr;
  }
  PinyinEngineParts parts;
  parts.dict = pinyin_dict_of(*loaded);
  // The options have to be set before the layout is loaded, because load_layout takes its fuzzy
  // switches from them.
  parts.options = pinyin_engine_options(in.pinyin, in.mixed_override);
  parts.scorer = open_grammar(in.pinyin.grammar, folder);
  if (in.store) parts.user_dicts = pinyin_user_dicts(in.store);
  if (const auto layout_id = scheme_layout_id(schema)) parts.layout = load_layout(in, *layout_id, parts.options.fuzzy);
  return make_pinyin_engine(std::move(parts));
}

std::shared_ptr<lexicon::CompositeDict> pinyin_user_dicts(std::shared_ptr<lexicon::Store> store) {
  const lexicon::CodeSpellings u{u_spellings, reads_u_where_changed};
  auto user = std::make_shared<lexicon::CompositeDict>();
  // The store is copied here and moved on the next line; the other way round, this dictionary
  // would receive a null pointer.
  user->add(std::make_unique<lexicon::UserWordsDict>(store, std::string(kPinyinStorageKey), u));
  user->add(std::make_unique<lexicon::TempWordsDict>(std::move(store), std::string(kPinyinStorageKey), u));
  return user;
}

lexicon::CodeSpellings pinyin_key_spellings() {
  const auto reads_as = [](std::string_view code, std::string_view stored, uint64_t mask) {
    // Built on the first key compared and then kept, since the function may be called for many
    // keys.
    static const SyllableTrie trie = build_syllable_trie();
    // The stored spelling is split first, and the resulting mask then decides whether the changed
    // letters may be read as the same sound.
    return reads_u_where_changed(code, stored, syllable_mask_of(stored, mask, trie));
  };
  return {u_spellings, reads_as};
}

}  // namespace kavelune::engine::pinyin
