/*
 * Takes a scheme id through loading, the choice of engine type and construction; code-table and
 * English engines are made here, pinyin and mixed ones by the hooks. Both local builders follow
 * one path: the scheme's dictionaries are loaded as a list, joined with the stored user words into
 * one composite set, and that set goes to the engine with its options. The entry list is moved
 * into the set, so whatever needs a loaded dictionary must read it before that step. Nothing is
 * kept between builds, and a null pointer stands for a scheme that yields no engine.
 */
#include "kavelune/engine/engine_builder.h"

#include <algorithm>

#include <fmt/format.h>

#include "kavelune/base/log.h"
#include "kavelune/base/utf8.h"
#include "kavelune/engine/codetable_engine.h"
#include "kavelune/engine/codetable_settings.h"
#include "kavelune/engine/load_dictionary.h"
#include "kavelune/engine/log_targets.h"
#include "kavelune/engine/pinyin_scheme.h"
#include "kavelune/lexicon/composite_dict.h"
#include "kavelune/lexicon/user_dict.h"
#include "kavelune/scheme/schema_load.h"
#include "kavelune/scheme/schema_queries.h"

namespace kavelune::engine {
namespace fs = std::filesystem;
namespace {

// `default` outranks the other two switches: default = true with enabled = false is still on. An
// explicit `enabled` comes next, then `default_enabled`, and with none of them set the dictionary
// is off. Only extras are asked, since the main dictionary is listed as enabled without this test.
bool is_switched_on(const scheme::DictSpec& d) {
  if (d.default_) return true;
  if (d.enabled) return *d.enabled;
  return d.default_enabled.value_or(false);
}

// Letter case is ignored but blanks are not: "NaTuRaL" is accepted, while "natural " falls back to
// weight with the warning. An empty text counts as not set and falls back silently.
BaseSort read_base_sort(std::string_view text) {
  if (text.empty() || equals_ignoring_ascii_case(text, "weight")) return BaseSort::weight;
  if (equals_ignoring_ascii_case(text, "natural")) return BaseSort::natural;
  log::warn(kManagerTarget,
            "[engine.codetable].base_sort 取值无法识别，已回退 \"weight\"；合法值仅 \"weight\" / \"natural\" base_sort={}",
            text);
  return BaseSort::weight;
}

// What the core asks of a code table for one typed letter.
constexpr uint32_t kOneLetterFetch = 100;

std::string char_list(const std::vector<char>& chars) { return std::string(chars.begin(), chars.end()); }

// `warm`, for a code-table engine, names the code characters whose one- and two-character
// prefix answers each system dictionary works out at once.
std::shared_ptr<lexicon::CompositeDict> make_dict_set(const BuildInputs& in, const scheme::Schema& schema,
                                                      std::vector<CodetableDictEntry> entries, bool with_temp,
                                                      const config::CodeCharset* warm = nullptr) {
  auto dicts = std::make_shared<lexicon::CompositeDict>();
  // Without a store the set holds the scheme's own dictionaries alone.
  if (in.store) {
    dicts->add(std::make_unique<lexicon::UserWordsDict>(in.store, in.id));
    if (with_temp) dicts->add(std::make_unique<lexicon::TempWordsDict>(in.store, in.id));
  }
  const auto normal = weight_normalization(schema);
  for (CodetableDictEntry& e : entries) {
    // Even without a [weight_spec] a default normalisation is passed on, as it also carries the
    // dictionary's own fixed weight. The copy is made per entry, so one dictionary's fixed weight
    // does not reach the next.
    lexicon::WeightNormalization weights = normal.value_or(lexicon::WeightNormalization{});
    weights.fixed_weight = e.default_weight;
    auto dict = std::make_unique<lexicon::SystemDict>(std::move(e.name), e.base_order, std::move(e.dict), weights,
                                                      e.enabled);
    if (in.table_texts) dict->mark_texts(*in.table_texts);
    if (warm) {
      // With a to z in both lists, the pairs to prepare number 26 x 26 = 676. A first letter
      // outside the leading set is left out.
      const std::string leading = char_list(warm->leading_char_list());
      dict->warm_prefix_answers(leading, char_list(warm->input_char_list()), kMinGather);
      // The core's first fetch for one typed letter asks for 100 candidates: 25 such answers are
      // a few hundred kilobytes, where the two-letter ones at the core's 300 would be megabytes.
      dict->warm_prefix_answers(leading, "", kOneLetterFetch);
    }
    dicts->add(std::move(dict));
  }
  return dicts;
}

std::shared_ptr<Engine> build_codetable(const BuildInputs& in, const scheme::Schema& schema, const fs::path& folder) {
  const auto& spec = schema.engine.codetable;
  // 0 means not set and becomes 4. The minimum length for an automatic commit falls back to this
  // value in turn, so max_code_length = 6 with auto_commit_min_len = 0 gives 6 for both.
  const size_t max_len = spec.max_code_length == 0 ? 4 : spec.max_code_length;
  const CodetableSettings settings = merged_codetable_settings(&schema, in.codetable);
  const BaseSort sort = read_base_sort(spec.base_sort);
  auto entries = list_codetable_dicts(schema.dictionaries, folder, in.user_data_dir);
  if (entries.empty()) {
    log::warn(kManagerTarget, "No usable codetable dictionary for schema {}", in.id);
    return nullptr;
  }
  CodeTableOptions options;
  // The scheme id goes along so that a character list that cannot be read is logged with the
  // scheme it belongs to.
  options.charset = config::CodeCharset::resolve(settings.input_chars, settings.leading_chars, in.id);
  if (options.charset.input != config::lowercase_letters() || options.charset.leading != config::lowercase_letters()) {
    log::info(kManagerTarget, "schema {} 码元集：{}（首码 {}）", in.id, char_list(options.charset.input_char_list()),
              char_list(options.charset.leading_char_list()));
  }
  options.auto_commit_min_len = settings.auto_commit_min_len == 0 ? max_len : settings.auto_commit_min_len;
  options.auto_commit_at_full = settings.auto_commit_at_full;
  options.clear_on_empty_max = settings.clear_on_empty_max;
  options.top_code_commit = settings.top_code_commit;
  options.show_code_hint = settings.show_code_hint;
  options.single_code_input = settings.single_code_input;
  options.single_code_complete = settings.single_code_complete;
  options.base_sort = sort;
  options.max_code_length = max_len;
  // This must come before `entries` is moved into the set below. entries.front() is the main
  // dictionary, because list_codetable_dicts puts it first.
  if (in.built) {
    // load_dictionary takes the one selected dictionary alone, as this build takes its main one.
    const std::vector<size_t> selected = select_dicts(schema.dictionaries);
    const size_t main = main_codetable_dict(schema.dictionaries);
    // A "rime_pinyin" dictionary is left out because load_dictionary may read that type through a
    // merged loader, so its result need not be the one loaded here.
    if (selected.size() == 1 && selected.front() == main && schema.dictionaries[main].type != "rime_pinyin") {
      in.built->by_scheme.emplace_back(in.id, entries.front().dict);
    }
  }
  // The charset is lent by pointer for the warming only; `options` may be moved on the next line
  // because the call has finished with it.
  auto dicts = make_dict_set(in, schema, std::move(entries), true, &options.charset);
  return std::make_shared<CodeTableEngine>(std::move(options), std::move(dicts));
}

std::shared_ptr<Engine> build_english(const BuildInputs& in, const scheme::Schema& schema, const fs::path& folder) {
  auto entries = list_codetable_dicts(schema.dictionaries, folder, in.user_data_dir);
  if (entries.empty()) {
    log::warn(kManagerTarget, "No usable english dictionary for schema {}", in.id);
    return nullptr;
  }
  // English sets take the stored user words but not the temporary ones, and no prefix answers are
  // prepared for them.
  auto dicts = make_dict_set(in, schema, std::move(entries), false);
  const size_t max_len = schema.engine.codetable.max_code_length == 0 ? 32 : schema.engine.codetable.max_code_length;
  log::info(kManagerTarget, "Built english engine {}", in.id);
  return std::make_shared<EnglishEngine>(max_len, std::move(dicts));
}

}  // namespace

// `first` starts at dicts.size(), which doubles as the answer for none. For the paths "", "a", "b"
// the result is 1, or 2 when "b" is the default; a default entry with an empty path is passed over
// like any other.
size_t main_codetable_dict(const std::vector<scheme::DictSpec>& dicts) {
  size_t first = dicts.size();
  for (size_t i = 0; i < dicts.size(); ++i) {
    if (dicts[i].path.empty()) continue;
    if (dicts[i].default_) return i;
    first = std::min(first, i);
  }
  return first;
}

std::vector<CodetableDictEntry> list_codetable_dicts(const std::vector<scheme::DictSpec>& dicts,
                                                     const fs::path& install_scheme_dir,
                                                     const std::optional<fs::path>& user_data_dir) {
  std::vector<CodetableDictEntry> out;
  const size_t main = main_codetable_dict(dicts);
  if (main == dicts.size()) return out;
  auto main_dict = load_codetable_dict(dicts[main], install_scheme_dir, user_data_dir);
  // A main dictionary that does not load ends the listing before any extra is tried, whereas an
  // extra that does not load is merely skipped below.
  if (!main_dict) return out;
  log::info(kManagerTarget, "  codetable main: {} ({} entries)", dicts[main].path, loaded_size(*main_dict));
  out.push_back({std::move(*main_dict), "codetable-system", dicts[main].default_weight, dicts[main].base_order, true});
  for (size_t i = 0; i < dicts.size(); ++i) {
    // The main entry is recognised by position. A second entry marked `default` therefore arrives
    // here as an extra, and is_switched_on reports it as on.
    if (i == main || dicts[i].path.empty()) continue;
    const scheme::DictSpec& d = dicts[i];
    auto loaded = load_codetable_dict(d, install_scheme_dir, user_data_dir);
    if (!loaded) continue;
    const bool enabled = is_switched_on(d);
    log::info(kManagerTarget, "  codetable extra: {} (id={}, enabled={}, {} entries)", d.path, d.id, enabled,
              loaded_size(*loaded));
    out.push_back({std::move(*loaded), "codetable-extra-" + d.id, d.default_weight, d.base_order, enabled});
  }
  return out;
}

std::optional<lexicon::WeightNormalization> weight_normalization(const scheme::Schema& schema) {
  if (!schema.weight_spec) return std::nullopt;
  const scheme::WeightSpec& w = *schema.weight_spec;
  const int64_t target = w.target <= 0 ? 1000 : w.target;
  // The bounds are strict: a median equal to the maximum is refused, and so is a target of 10000,
  // while 9999 passes. The test uses the target after 0 or less has become 1000.
  if (0 < w.median && w.median < w.max && target < 10000) {
    lexicon::WeightNormalization n;
    // Any mode other than "linear", an empty or unknown one included, means logarithmic.
    n.mode = equals_ignoring_ascii_case(w.mode, "linear") ? lexicon::WeightMode::linear : lexicon::WeightMode::log;
    n.median = static_cast<double>(w.median);
    n.max = static_cast<double>(w.max);
    n.target = static_cast<double>(target);
    return n;
  }
  // The configured target is printed, not the replaced one, so a target of 0 shows as 0 and the
  // user finds the value as it stands in the scheme.
  log::warn(kManagerTarget,
            "方案 {} 的 [weight_spec] 参数不自洽（median={} max={} target={}），归一化未生效。要求 0 < median < max 且 "
            "0 < target < 10000。",
            schema.schema.id, w.median, w.max, w.target);
  return std::nullopt;
}

std::shared_ptr<Engine> build_engine(const BuildInputs& in, const BuildHooks& hooks) {
  if (!in.resource_dir) return nullptr;
  const auto schema = scheme::load_schema(in.id, in.resource_dir, in.overrides_dir, in.user_data_dir);
  if (!schema) return nullptr;
  const fs::path folder = *in.resource_dir / "schemas";
  // Lower-casing lets "English" and "english" build the same engine. The order of the tests
  // matters: mixed and English are decided by the type alone, then is_pinyin_scheme looks at the
  // whole scheme, and whatever remains, an unknown type included, is built as a code table.
  const std::string type = to_lower(schema->engine.type);
  if (type == "mixed") {
    if (hooks.mixed) return hooks.mixed(in, *schema);
    log::warn(kManagerTarget, "Mixed engine is not available in this build: {}", in.id);
    return nullptr;
  }
  if (type == "english") return build_english(in, *schema, folder);
  if (is_pinyin_scheme(*schema)) {
    if (hooks.pinyin) return hooks.pinyin(in, *schema);
    log::warn(kManagerTarget, "Pinyin engine is not available in this build: {}", in.id);
    return nullptr;
  }
  return build_codetable(in, *schema, folder);
}

}  // namespace kavelune::engine
