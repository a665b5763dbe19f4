// kavelune/webdata/data_methods.h: the user-data method families (words, their export and
// import, temporary words and selection counts, candidate rules, statistics, themes, quick
// input and phrases). The dispatcher's table names each of them.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include "kavelune/base/result.h"

namespace kavelune::coordinator {
class Coordinator;
}

namespace kavelune::webdata {

using DataMethodFn = Result<nlohmann::json> (*)(coordinator::Coordinator& c, const nlohmann::json& params);

// Words: word_methods.cpp.
Result<nlohmann::json> dict_add(coordinator::Coordinator& c, const nlohmann::json& params);
// A word stored with weight 9 drops to 0 when the params name no weight.
Result<nlohmann::json> dict_update(coordinator::Coordinator& c, const nlohmann::json& params);
// Removing a word that is not stored succeeds.
Result<nlohmann::json> dict_remove(coordinator::Coordinator& c, const nlohmann::json& params);
// Answers the number of words removed, as a bare number.
Result<nlohmann::json> dict_clear(coordinator::Coordinator& c, const nlohmann::json& params);
// Answers an empty array when there is no store, where dict_search answers an error.
Result<nlohmann::json> dict_stats(coordinator::Coordinator& c, const nlohmann::json& params);
// A `limit` of 0 still returns matches here, unlike in dict_list_paged.
Result<nlohmann::json> dict_search(coordinator::Coordinator& c, const nlohmann::json& params);
// `total` counts the matches before the page is cut: offset 1 and limit 2 over four words give two
// items and a total of 4. A `limit` of 0 gives no items.
Result<nlohmann::json> dict_list_paged(coordinator::Coordinator& c, const nlohmann::json& params);
// Works without a store.
Result<nlohmann::json> dict_encode(coordinator::Coordinator& c, const nlohmann::json& params);
// Keeps one code per text, in order: a member that is no string gets "", so ["工人", 5] gives
// ["aaww", ""].
Result<nlohmann::json> dict_encode_words(coordinator::Coordinator& c, const nlohmann::json& params);
Result<nlohmann::json> dict_gen_pinyin(coordinator::Coordinator& c, const nlohmann::json& params);

// Their export and import: dict_io_methods.cpp.
Result<nlohmann::json> dict_export(coordinator::Coordinator& c, const nlohmann::json& params);
// Refuses a file made for another type of engine than the scheme's.
Result<nlohmann::json> dict_import(coordinator::Coordinator& c, const nlohmann::json& params);
// Answers `compatible` false for a file that dict_import would refuse for its engine.
Result<nlohmann::json> dict_preview_import(coordinator::Coordinator& c, const nlohmann::json& params);

// Temporary words and selection counts: temp_methods.cpp.
Result<nlohmann::json> temp_list(coordinator::Coordinator& c, const nlohmann::json& params);
Result<nlohmann::json> temp_clear(coordinator::Coordinator& c, const nlohmann::json& params);
// Answers how many words were promoted.
Result<nlohmann::json> temp_promote_all(coordinator::Coordinator& c, const nlohmann::json& params);
Result<nlohmann::json> temp_remove(coordinator::Coordinator& c, const nlohmann::json& params);
// Succeeds for a word that is not among the temporary ones.
Result<nlohmann::json> temp_promote(coordinator::Coordinator& c, const nlohmann::json& params);
Result<nlohmann::json> freq_clear(coordinator::Coordinator& c, const nlohmann::json& params);
Result<nlohmann::json> freq_delete(coordinator::Coordinator& c, const nlohmann::json& params);
// Follows the paging rule of dict_list_paged: `limit` 0 gives no items but the full total.
Result<nlohmann::json> freq_list_paged(coordinator::Coordinator& c, const nlohmann::json& params);

// Candidate rules: shadow_methods.cpp.
Result<nlohmann::json> shadow_pin(coordinator::Coordinator& c, const nlohmann::json& params);
Result<nlohmann::json> shadow_delete(coordinator::Coordinator& c, const nlohmann::json& params);
// Pins when `type` is absent; "hide" makes a rule that shadow_list shows as "delete".
Result<nlohmann::json> shadow_add_rule(coordinator::Coordinator& c, const nlohmann::json& params);
// Succeeds when there is no such rule.
Result<nlohmann::json> shadow_remove_rule(coordinator::Coordinator& c, const nlohmann::json& params);
Result<nlohmann::json> shadow_list(coordinator::Coordinator& c, const nlohmann::json& params);

// Statistics: stats_methods.cpp.
Result<nlohmann::json> stats_daily(coordinator::Coordinator& c, const nlohmann::json& params);
Result<nlohmann::json> stats_summary(coordinator::Coordinator& c, const nlohmann::json& params);
Result<nlohmann::json> stats_clear(coordinator::Coordinator& c, const nlohmann::json& params);
// A day exactly `days` back stays: with 30, the row 30 days old is kept and the one 31 days old
// goes. Zero, negative, fractional and textual values are refused.
Result<nlohmann::json> stats_prune_before(coordinator::Coordinator& c, const nlohmann::json& params);

// Themes: theme_methods.cpp.
Result<nlohmann::json> theme_list(coordinator::Coordinator& c, const nlohmann::json& params);
Result<nlohmann::json> theme_preview(coordinator::Coordinator& c, const nlohmann::json& params);
Result<nlohmann::json> theme_get_text(coordinator::Coordinator& c, const nlohmann::json& params);
// Refuses built-in themes.
Result<nlohmann::json> theme_delete(coordinator::Coordinator& c, const nlohmann::json& params);
// A `slug` that cannot be used, such as "a/b", gives way to the text's own meta.name. An existing
// theme is replaced only with `force`.
Result<nlohmann::json> theme_import_from_text(coordinator::Coordinator& c, const nlohmann::json& params);
Result<nlohmann::json> theme_import_from_url(coordinator::Coordinator& c, const nlohmann::json& params);

// Quick input: quick_methods.cpp.
Result<nlohmann::json> quick_list(coordinator::Coordinator& c, const nlohmann::json& params);
// `kind` is case-sensitive: "Date" is an unknown kind.
Result<nlohmann::json> quick_move(coordinator::Coordinator& c, const nlohmann::json& params);
Result<nlohmann::json> quick_set_enabled(coordinator::Coordinator& c, const nlohmann::json& params);
Result<nlohmann::json> quick_reset_entry(coordinator::Coordinator& c, const nlohmann::json& params);
Result<nlohmann::json> quick_reset_kind(coordinator::Coordinator& c, const nlohmann::json& params);
Result<nlohmann::json> quick_export(coordinator::Coordinator& c, const nlohmann::json& params);
// Works without a store, while quick_import needs one.
Result<nlohmann::json> quick_preview_import(coordinator::Coordinator& c, const nlohmann::json& params);
Result<nlohmann::json> quick_import(coordinator::Coordinator& c, const nlohmann::json& params);

// Phrases: phrase_methods.cpp.
Result<nlohmann::json> phrase_add(coordinator::Coordinator& c, const nlohmann::json& params);
Result<nlohmann::json> phrase_list(coordinator::Coordinator& c, const nlohmann::json& params);
Result<nlohmann::json> phrase_update(coordinator::Coordinator& c, const nlohmann::json& params);
// A system phrase is not lost by this: it is still there afterwards, as an enabled system row.
Result<nlohmann::json> phrase_remove(coordinator::Coordinator& c, const nlohmann::json& params);
Result<nlohmann::json> phrase_export(coordinator::Coordinator& c, const nlohmann::json& params);
Result<nlohmann::json> phrase_import(coordinator::Coordinator& c, const nlohmann::json& params);
Result<nlohmann::json> phrase_reset_system(coordinator::Coordinator& c, const nlohmann::json& params);
// Empties the user's own list of phrases.
Result<nlohmann::json> phrase_reset_default(coordinator::Coordinator& c, const nlohmann::json& params);
Result<nlohmann::json> phrase_list_user(coordinator::Coordinator& c, const nlohmann::json& params);
Result<nlohmann::json> phrase_list_system(coordinator::Coordinator& c, const nlohmann::json& params);
Result<nlohmann::json> phrase_set_enabled(coordinator::Coordinator& c, const nlohmann::json& params);

}  // namespace kavelune::webdata
