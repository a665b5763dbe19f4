// kavelune/engine/codetable_engine.h: the shape-code engine (Wubi and the like) and its English
// twin, over one shared dictionary set.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kavelune/engine/engine.h"
#include "kavelune/lexicon/composite_dict.h"

namespace kavelune::engine {

// The engine's switches, taken from the scheme's effective code-table settings.
struct CodeTableOptions {
  config::CodeCharset charset;
  size_t auto_commit_min_len = 0;  // the builder puts max_code_length here when the setting is 0
  bool auto_commit_at_full = false;
  bool clear_on_empty_max = false;
  bool top_code_commit = false;
  bool show_code_hint = false;
  bool single_code_input = false;
  bool single_code_complete = false;
  BaseSort base_sort = BaseSort::weight;
  size_t max_code_length = 4;
};

// The two base orders of code-table candidates (stable sorts keep lookup order for ties).
bool code_table_weight_order(const Candidate& a, const Candidate& b);
bool code_table_natural_order(const Candidate& a, const Candidate& b);

// The text to commit at once: needs the switch, at least `min_len` characters, exactly one
// non-yielded candidate whose code equals the input, and no longer code.
std::optional<std::string> auto_commit_rule(bool enabled, size_t min_len, std::string_view input,
                                            const std::vector<Candidate>& candidates, bool longer_code_exists);

// The fewest candidates a code-table conversion gathers from each lookup, whatever the caller
// wants: the sort needs a full set to choose from.
inline constexpr uint32_t kMinGather = 50;

class CodeTableEngine : public Engine {
 public:
  CodeTableEngine(CodeTableOptions options, std::shared_ptr<lexicon::CompositeDict> dicts);

  Result<ConvertOutput> convert(std::string_view input, size_t wanted_count) const override;
  EngineKind kind() const override { return EngineKind::code_table; }
  std::optional<std::pair<std::string, std::string>> top_code_split(std::string_view input) const override;
  bool set_dict_enabled(std::string_view name, bool enabled) override;
  size_t max_code_length() const override { return options_.max_code_length; }
  const config::CodeCharset* code_chars() const override { return &options_.charset; }
  BaseSort base_sort() const override { return options_.base_sort; }
  bool has_code(std::string_view code) const override;
  bool has_longer_code(std::string_view code) const override;
  std::vector<Candidate> list_entries(size_t limit) const override;
  std::optional<size_t> single_code_limit() const override;
  std::optional<std::string> auto_commit_text(std::string_view input,
                                              const std::vector<Candidate>& candidates) const override;

  const CodeTableOptions& options() const { return options_; }
  const std::shared_ptr<lexicon::CompositeDict>& dicts() const { return dicts_; }

 private:
  CodeTableOptions options_;
  std::shared_ptr<lexicon::CompositeDict> dicts_;
};

// English word completion: the code-table conversion with every switch off, candidates marked
// as English words, never auto-committing or splitting.
class EnglishEngine final : public CodeTableEngine {
 public:
  EnglishEngine(size_t max_code_length, std::shared_ptr<lexicon::CompositeDict> dicts);

  Result<ConvertOutput> convert(std::string_view input, size_t wanted_count) const override;
  EngineKind kind() const override { return EngineKind::english; }
  std::optional<std::pair<std::string, std::string>> top_code_split(std::string_view) const override {
    return std::nullopt;
  }
  BaseSort base_sort() const override { return BaseSort::weight; }
  std::vector<Candidate> list_entries(size_t) const override { return {}; }
  std::optional<size_t> single_code_limit() const override { return std::nullopt; }
  std::optional<std::string> auto_commit_text(std::string_view, const std::vector<Candidate>&) const override {
    return std::nullopt;
  }
};

}  // namespace kavelune::engine
