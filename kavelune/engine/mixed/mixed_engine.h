// kavelune/engine/mixed/mixed_engine.h: a code table and pinyin (and English words) typed in one
// composition: the code table leads, pinyin keeps a share of the list, and the code table may
// commit or split the input on its own only when pinyin does not claim it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kavelune/engine/engine.h"
#include "kavelune/engine/settings.h"

namespace kavelune::engine::mixed {

// What a mixed engine reads of [schema.mix], copied when it is built.
struct MixedEngineSettings {
  size_t min_pinyin_length = 2;   // shorter inputs ask no pinyin
  size_t max_code_length = 0;     // the primary engine's; 0: no overflow
  size_t min_english_length = 3;  // shorter inputs ask no English
  int32_t pinyin_word_min_weight = 0;
  bool pinyin_partial_candidates = false;
  bool pinyin_partial_candidates_overflow = true;
  bool auto_commit_block_on_pinyin = true;
  bool pinyin_only_overflow = true;
  bool top_code_override_pinyin = false;
  bool show_source_hint = false;
  bool auto_commit_block_on_english = false;
  bool block_commit_on_pinyin_word = true;
  friend bool operator==(const MixedEngineSettings&, const MixedEngineSettings&) = default;
};

// The settings a build hands over: the mix options with the 0 lengths replaced (pinyin 2,
// English 3) and the primary engine's longest code.
MixedEngineSettings mixed_engine_settings(const MixSettings& mix, size_t max_code_length);

// Orders by class (the code table's exact codes, then its other codes and English words equal to
// the lowered input, then the rest), drops repeated texts (merging codes of one source) and cuts
// to `wanted`, keeping a fifth of the places for pinyin when pinyin has more to offer.
void merge_mixed_candidates(std::vector<Candidate>& candidates, size_t wanted, std::string_view input,
                            std::string_view lowered);

// Marks pinyin candidates with "拼" in their comment (the code-hint text).
void mark_pinyin_source(std::vector<Candidate>& candidates);

class MixedEngine final : public Engine {
 public:
  // `primary` is required; `secondary` (pinyin) and `english` may be null.
  MixedEngine(std::shared_ptr<Engine> primary, std::shared_ptr<Engine> secondary, std::shared_ptr<Engine> english,
              MixedEngineSettings settings);

  Result<ConvertOutput> convert(std::string_view input, size_t wanted_count) const override;
  // Exactly convert: the switches are for the pinyin engine inside.
  Result<ConvertOutput> convert_opts(std::string_view input, size_t wanted_count, bool whole_input_only,
                                     std::optional<bool> predict_tail) const override;
  void reset() const override;
  EngineKind kind() const override { return EngineKind::mixed; }
  std::optional<std::pair<std::string, std::string>> top_code_split(std::string_view input) const override;
  bool set_dict_enabled(std::string_view name, bool enabled) override;
  const config::CodeCharset* code_chars() const override { return primary_->code_chars(); }
  std::optional<std::string> auto_commit_text(std::string_view input,
                                              const std::vector<Candidate>& candidates) const override;

  const MixedEngineSettings& settings() const { return settings_; }

 private:
  // `cut` is set when the English words were cut at `wanted`.
  std::vector<Candidate> english_candidates(std::string_view input, size_t wanted, bool& cut) const;
  bool pinyin_blocks_commit(std::string_view input, bool has_pinyin) const;
  bool prefers_code_overflow(std::string_view input) const;
  ConvertOutput convert_overflow(std::string_view input, size_t wanted) const;
  std::string_view code_prefix(std::string_view input) const;

  std::shared_ptr<Engine> primary_;
  std::shared_ptr<Engine> secondary_;
  std::shared_ptr<Engine> english_;
  MixedEngineSettings settings_;
};

}  // namespace kavelune::engine::mixed
