// kavelune/engine/pinyin/pinyin_engine.cpp: the engine record, its construction and the
// syllable questions beside conversion.
#include "kavelune/engine/pinyin/pinyin_engine.h"

#include <algorithm>

#include <fmt/format.h>

#include "kavelune/engine/pinyin/shuangpin_layout.h"

namespace kavelune::engine::pinyin {

namespace {

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

void add_non_letter(std::string& out, char c) {
  if (!is_ascii_letter(c)) out.push_back(c);
}

size_t first_length(const GreedySplit& split) { return split.syllables.empty() ? 0 : split.syllables[0].size(); }

}  // namespace

FuzzySwitches fuzzy_switches(const config::PinyinFuzzy& f) {
  if (!f.enabled) return {};
  return {f.zh_z, f.ch_c, f.sh_s, f.n_l, f.f_h, f.r_l, f.an_ang, f.en_eng, f.in_ing, f.ian_iang, f.uan_uang};
}

PinyinEngineOptions pinyin_engine_options(const config::PinyinGlobalConfig& config, std::optional<bool> mixed_abbrev) {
  PinyinEngineOptions o;
  o.fuzzy = fuzzy_switches(config.fuzzy);
  o.min_syllables = config.completion.min_syllables;
  o.max_extra_syllables = config.completion.max_extra_syllables;
  o.show_code_hint = config.show_code_hint;
  o.smart_compose = config.use_smart_compose;
  o.abbrev_enabled = mixed_abbrev.value_or(true);
  o.predict_tail = !mixed_abbrev.has_value();
  o.allow_full_pinyin = !mixed_abbrev.has_value() && config.shuangpin.allow_full_pinyin;
  return o;
}

PinyinDict pinyin_dict_of(const lexicon::LoadedDictionary& loaded) {
  if (const auto* mapped = std::get_if<lexicon::Mapped>(&loaded)) return PinyinDict(mapped->file);
  return PinyinDict(std::get<lexicon::InMemory>(loaded).dict);
}

PinyinEngine::PinyinEngine(PinyinDict dict, PinyinEngineOptions options,
                           std::shared_ptr<const lexicon::CompositeDict> user_dicts,
                           std::shared_ptr<const GrammarScorer> scorer)
    : dict_(dict.with_syllable_cache()),
      options_(options),
      user_dicts_(std::move(user_dicts)),
      syllables_(build_syllable_trie()),
      tail_slots_(std::make_unique<TailSlot[]>(syllables_.node_count())),
      completion_slots_(std::make_unique<CompletionSlot[]>(syllables_.node_count())),
      last_completions_(std::make_unique<LastCompletions>()),
      lattice_slots_(std::make_unique<LatticeSlot[]>(kLatticeSlots)),
      memo_slots_(std::make_unique<MemoSlot[]>(3)),
      initials_(std::make_unique<InitialsSlot>()),
      abbrevs_(std::make_unique<AbbrevSlot>()) {
  decoder_.scorer = std::move(scorer);
}

const std::vector<DictEntry>* PinyinEngine::tail_completions(std::string_view tail) const {
  const auto node = syllables_.walk(tail);
  if (!node || tail.empty()) return nullptr;
  TailSlot& slot = tail_slots_[*node];
  std::call_once(slot.once, [&] { slot.entries = dict_.lookup_prefix(tail, 12, 1); });
  return &slot.entries;
}

const std::vector<DictEntry>* PinyinEngine::syllable_completions(std::string_view prefix, uint32_t limit,
                                                                 uint32_t max_syllables) const {
  // Callers ask with a few pairs only (the wanted count and the syllables typed); a bound keeps
  // an unusual caller from growing a slot without end.
  constexpr size_t kListsPerSlot = 4;
  const auto node = syllables_.walk(prefix);
  if (!node || prefix.empty()) return nullptr;
  CompletionSlot& slot = completion_slots_[*node];
  const std::lock_guard lock(slot.mutex);
  for (const auto& list : slot.lists) {
    if (list.limit == limit && list.max_syllables == max_syllables) return list.entries.get();
  }
  if (slot.lists.size() >= kListsPerSlot) return nullptr;
  auto entries = std::make_unique<const std::vector<DictEntry>>(dict_.lookup_prefix(prefix, limit, max_syllables));
  slot.lists.push_back({limit, max_syllables, std::move(entries)});
  return slot.lists.back().entries.get();
}

std::shared_ptr<const std::vector<DictEntry>> PinyinEngine::completions_of(std::string_view prefix, uint32_t limit,
                                                                           uint32_t max_syllables) const {
  std::shared_ptr<const std::vector<DictEntry>> found;
  if (const auto* kept = syllable_completions(prefix, limit, max_syllables)) {
    // Held by the engine for as long as it lives: shared without ownership.
    found = std::shared_ptr<const std::vector<DictEntry>>(std::shared_ptr<const void>(), kept);
  } else {
    std::string before;
    uint32_t before_limit = 0;
    uint32_t before_max = 0;
    std::shared_ptr<const std::vector<DictEntry>> before_entries;
    {
      const std::lock_guard lock(last_completions_->mutex);
      before = last_completions_->prefix;
      before_limit = last_completions_->limit;
      before_max = last_completions_->max_syllables;
      before_entries = last_completions_->entries;
    }
    // An in-memory dictionary's search stops at a count, not at the best: it is asked anew. A
    // search that reads a ü both ways merges two searches, so it neither narrows nor is narrowed:
    // a list of "lue" codes holds none of the "lve" ones the longer prefix reads too.
    if (dict_.is_compiled() && before_entries && before_limit == limit && before_max == max_syllables &&
        prefix.starts_with(before) && !holds_u_spelling(prefix, true) && !holds_u_spelling(before, true)) {
      auto narrowed = std::make_shared<std::vector<DictEntry>>();
      for (const DictEntry& e : *before_entries) {
        if (std::string_view(e.code).starts_with(prefix)) narrowed->push_back(e);
      }
      if (before_entries->size() < limit || narrowed->size() >= limit) found = std::move(narrowed);
    }
    if (!found) found = std::make_shared<const std::vector<DictEntry>>(dict_.lookup_prefix(prefix, limit, max_syllables));
  }
  const std::lock_guard lock(last_completions_->mutex);
  last_completions_->prefix.assign(prefix);
  last_completions_->limit = limit;
  last_completions_->max_syllables = max_syllables;
  last_completions_->entries = found;
  return found;
}

PinyinEngine& PinyinEngine::with_layout(CompiledLayout layout) {
  std::string leading;
  for (const auto& [key, _] : layout.initials) add_non_letter(leading, key);
  for (const auto& [key, _] : layout.zero_initials) add_non_letter(leading, key);
  for (const auto& [key, _] : layout.zero_pairs) {
    if (!key.empty()) add_non_letter(leading, key[0]);
  }
  std::string input = leading;
  for (const auto& [key, _] : layout.finals) add_non_letter(input, key);
  for (const auto& [key, _] : layout.zero_pairs) {
    if (key.size() >= 2) add_non_letter(input, key[1]);
  }
  if (input.empty() && leading.empty()) {
    code_chars_.reset();
  } else {
    code_chars_ = config::CodeCharset::resolve(layout_key_set(input), layout_key_set(leading),
                                       fmt::format("双拼布局 {}", layout.id));
  }
  layout_ = std::move(layout);
  return *this;
}

Result<ConvertOutput> PinyinEngine::convert(std::string_view input, size_t wanted_count) const {
  return PinyinEngine::convert_opts(input, wanted_count, false, std::nullopt);
}

Result<ConvertOutput> PinyinEngine::convert_opts(std::string_view input, size_t wanted_count, bool whole_input_only,
                                                 std::optional<bool> predict_tail) const {
  ConvertOutput out = query(input, wanted_count, whole_input_only, predict_tail);
  // A lattice gives as many candidates as asked for while it has them.
  out.cut_at_limit = out.candidates.size() >= wanted_count;
  return out;
}

WordLattice PinyinEngine::grown_lattice(size_t slot_index, std::string_view input, uint32_t& shared,
                                        const WordLattice* reachable_words) const {
  const bool reachable_only = slot_index == kSentenceSlot;
  LatticeSlot& slot = lattice_slots_[slot_index];
  std::string earlier_input;
  std::optional<WordLattice> earlier;
  {
    // Taken out, not copied: a query on another thread meanwhile simply builds its own.
    std::lock_guard lock(slot.mutex);
    earlier_input = std::move(slot.pinyin);
    earlier = std::move(slot.lattice);
    slot.lattice.reset();
  }
  const auto graph = graph_from_input(input, syllables_);
  shared = 0;
  if (earlier) {
    const auto mismatch = std::mismatch(input.begin(), input.end(), earlier_input.begin(), earlier_input.end());
    shared = static_cast<uint32_t>(mismatch.first - input.begin());
  } else {
    earlier.emplace(static_cast<uint32_t>(input.size()));
  }
  return extend_lattice(std::move(*earlier), shared, options_.lattice_width, input, graph, dict_, options_.fuzzy,
                        reachable_only, reachable_words);
}

WordLattice PinyinEngine::sentence_lattice(std::string_view pinyin) const {
  uint32_t shared = 0;
  return grown_lattice(kSentenceSlot, pinyin, shared);
}

void PinyinEngine::keep_lattice(size_t slot_index, std::string input, WordLattice lattice) const {
  LatticeSlot& slot = lattice_slots_[slot_index];
  std::lock_guard lock(slot.mutex);
  slot.pinyin = std::move(input);
  slot.lattice = std::move(lattice);
}

void PinyinEngine::keep_sentence_lattice(std::string pinyin, WordLattice lattice) const {
  keep_lattice(kSentenceSlot, std::move(pinyin), std::move(lattice));
}

WordLattice PinyinEngine::initials_lattice(std::string_view typed, const WordLattice* sentence) const {
  // Nodes ending within the shared letters are kept, the initials words among them after the
  // words of their end, where add_initials_nodes put them.
  uint32_t shared = 0;
  WordLattice lattice = grown_lattice(kInitialsSlot, typed, shared, sentence);
  add_initials_nodes(typed, dict_, lattice, [this](std::string_view abbrev) { return initials_words_of(abbrev); },
                     shared);
  return lattice;
}

void PinyinEngine::keep_initials_lattice(std::string typed, WordLattice lattice) const {
  keep_lattice(kInitialsSlot, std::move(typed), std::move(lattice));
}

DecodeResult PinyinEngine::decode_grown(GrownDecode which, const WordLattice& lattice, uint32_t n) const {
  if (!decoder_.scorer) return viterbi_decode(decoder_, lattice, n);
  MemoSlot& slot = memo_slots_[static_cast<size_t>(which)];
  std::optional<DecodeMemo> memo;
  {
    // Taken out while in use: a query on another thread meanwhile decodes from scratch.
    std::lock_guard lock(slot.mutex);
    memo = std::move(slot.memo);
    slot.memo.reset();
  }
  if (!memo) memo.emplace();
  // The tail is decoded over the lattice the converted part was decoded over just before, with
  // only nodes ending at the tail's end added: that decode's beams stand up to its end. The
  // converted part, grown by a syllable, is decoded over the lattice the last key's tail was
  // decoded over to a later end: those beams stand up to that end, past the converted part's own.
  // The long input's lattice holds the same words up to the first end of a word from a start no
  // syllable reaches or typed by initials: the tail's beams stand up to there, which spares its
  // first decode of a word scoring the leading syllables again.
  std::optional<DecodeMemo> seed;
  const auto lender = which == GrownDecode::tail ? GrownDecode::converted : GrownDecode::tail;
  MemoSlot& lent = memo_slots_[static_cast<size_t>(lender)];
  {
    std::lock_guard lock(lent.mutex);
    seed = std::move(lent.memo);
    lent.memo.reset();
  }
  DecodeResult result = viterbi_decode(decoder_, lattice, n, &*memo, seed ? &*seed : nullptr);
  if (seed) {
    std::lock_guard lock(lent.mutex);
    if (!lent.memo) lent.memo = std::move(seed);
  }
  std::lock_guard lock(slot.mutex);
  slot.memo = std::move(memo);
  return result;
}

std::shared_ptr<const std::vector<InitialsWord>> PinyinEngine::initials_words_of(std::string_view abbrev) const {
  // Bounded: emptied when full, which only costs lookups again.
  constexpr size_t kMostLists = 4096;
  {
    std::lock_guard lock(initials_->mutex);
    if (const auto it = initials_->lists.find(abbrev); it != initials_->lists.end()) return it->second;
  }
  auto words = std::make_shared<const std::vector<InitialsWord>>(initials_words(abbrev, dict_));
  std::lock_guard lock(initials_->mutex);
  if (initials_->lists.size() >= kMostLists) initials_->lists.clear();
  initials_->lists.emplace(std::string(abbrev), words);
  return words;
}

std::shared_ptr<const std::vector<std::string>> PinyinEngine::abbrev_codes_of(std::string_view key) const {
  // Bounded: emptied when full, which only costs searches again.
  constexpr size_t kMostLists = 1024;
  {
    std::lock_guard lock(abbrevs_->mutex);
    if (const auto it = abbrevs_->lists.find(key); it != abbrevs_->lists.end()) return it->second;
  }
  auto codes = std::make_shared<const std::vector<std::string>>(dict_.lookup_abbrev(key, 64));
  std::lock_guard lock(abbrevs_->mutex);
  if (abbrevs_->lists.size() >= kMostLists) abbrevs_->lists.clear();
  abbrevs_->lists.emplace(std::string(key), codes);
  return codes;
}

const CharReadingTable& PinyinEngine::reading_table() const {
  std::call_once(reading_once_, [&] { reading_table_ = build_char_reading_table(dict_); });
  return reading_table_;
}

std::optional<std::string> PinyinEngine::spell(std::string_view text) const {
  return spell_text(dict_, reading_table(), text);
}

uint64_t PinyinEngine::syllable_mask(std::string_view code, std::string_view text) const {
  uint64_t mask = 0;
  bool found = false;
  dict_.visit_exact(code, [&](std::string_view entry, int32_t, uint32_t, uint64_t m) {
    if (found || entry != text) return;
    found = true;
    mask = m;
  });
  return mask;
}

GreedySplit greedy_syllable_split(const SyllableTrie& trie, std::string_view text) {
  GreedySplit out;
  std::array<uint8_t, kMaxSyllableLength> lengths{};
  while (out.covered < text.size()) {
    if (syllable_lengths_at(trie, text, out.covered, lengths) == 0) break;
    out.syllables.emplace_back(text.substr(out.covered, lengths[0]));
    out.covered += lengths[0];
  }
  return out;
}

bool PinyinEngine::is_pinyin_prefix(std::string_view text) const {
  if (text.size() >= 2 && syllables_.walk(text)) return true;
  const GreedySplit split = greedy_syllable_split(syllables_, text);
  if (first_length(split) < 2) return false;
  if (split.covered == text.size()) return true;
  return syllables_.walk(text.substr(split.covered)).has_value();
}

bool PinyinEngine::is_complete_pinyin(std::string_view text) const {
  if (const auto node = syllables_.walk(text); node && !text.empty() && syllables_.terminal(*node)) return true;
  const GreedySplit split = greedy_syllable_split(syllables_, text);
  if (first_length(split) < 2) return false;
  return split.covered == text.size();
}

bool PinyinEngine::has_partial_syllable(std::string_view text) const {
  const GreedySplit split = greedy_syllable_split(syllables_, text);
  for (size_t k = 1; k < split.syllables.size(); ++k) {
    if (split.syllables[k].size() == 1) return true;
  }
  return false;
}

size_t PinyinEngine::syllable_count(std::string_view text) const {
  return greedy_syllable_split(syllables_, text).syllables.size();
}

std::shared_ptr<PinyinEngine> make_pinyin_engine(PinyinEngineParts parts) {
  auto engine = std::make_shared<PinyinEngine>(std::move(parts.dict), parts.options, std::move(parts.user_dicts),
                                               std::move(parts.scorer));
  if (parts.layout) engine->with_layout(std::move(*parts.layout));
  return engine;
}

}  // namespace kavelune::engine::pinyin
