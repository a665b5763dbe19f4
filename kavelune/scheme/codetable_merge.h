// kavelune/scheme/codetable_merge.h: a scheme's code-table options laid over the base ones.
//
// A template over the base record so that this module needs only the field names of the
// configuration's `CodetableGlobal` (with its `frequency`), not the configuration module.
#pragma once

#include "kavelune/scheme/schema.h"

namespace kavelune::scheme {

// Present options replace the base value, absent ones keep it; `input_chars` and
// `leading_chars` replace only when non-empty; `z_key_action` replaces even when empty.
// `max_code_length` and `base_sort` have no base value and are read from the scheme by the
// engine (see effective_max_code_length).
template <typename Global>
Global merge_codetable_options(Global base, const CodeTableSpec* spec) {
  if (!spec) return base;
  auto take = [](auto& target, const auto& value) {
    if (value) target = *value;
  };
  take(base.top_code_commit, spec->top_code_commit);
  take(base.clear_on_empty_max, spec->clear_on_empty_max);
  take(base.auto_commit_at_full, spec->auto_commit_at_full);
  take(base.auto_commit_min_len, spec->auto_commit_min_len);
  take(base.punct_commit, spec->punct_commit);
  take(base.show_code_hint, spec->show_code_hint);
  take(base.single_code_input, spec->single_code_input);
  take(base.single_code_complete, spec->single_code_complete);
  take(base.short_code_yield_level, spec->short_code_yield_level);
  take(base.z_key_repeat, spec->z_key_repeat);
  take(base.z_key_action, spec->z_key_action);
  if (!spec->input_chars.empty()) base.input_chars = spec->input_chars;
  if (!spec->leading_chars.empty()) base.leading_chars = spec->leading_chars;
  if (const auto& f = spec->frequency) {
    take(base.frequency.enabled, f->enabled);
    take(base.frequency.strategy, f->strategy);
    take(base.frequency.promote_prefix, f->promote_prefix);
    take(base.frequency.half_life, f->half_life);
    take(base.frequency.protect_top_n, f->protect_top_n);
    take(base.frequency.protect_top_n_len1, f->protect_top_n_len1);
    take(base.frequency.protect_top_n_len2, f->protect_top_n_len2);
    take(base.frequency.protect_top_n_len3, f->protect_top_n_len3);
  }
  return base;
}

// 0 stands for 4.
constexpr uint64_t effective_max_code_length(const CodeTableSpec& spec) {
  return spec.max_code_length == 0 ? 4 : spec.max_code_length;
}

}  // namespace kavelune::scheme
