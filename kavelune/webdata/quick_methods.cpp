// Quick-input formats: the list with samples, single moves and switches, and the user settings
// text carried out and back in.
#include <nlohmann/json.hpp>

#include "kavelune/base/time.h"
#include "kavelune/base/utf8.h"
#include "kavelune/config/config_effective.h"
#include "kavelune/coordinator/core_resources.h"
#include "kavelune/coordinator/program_ops.h"
#include "kavelune/coordinator/config_bundle.h"
#include "kavelune/coordinator/coordinator.h"
#include "kavelune/coordinator/resources/quick_adjustments.h"
#include "kavelune/quick/quick_expression.h"
#include "kavelune/quick/quick_list.h"
#include "kavelune/quick/user_file.h"
#include "kavelune/store/quick_format.h"
#include "kavelune/store/store.h"
#include "kavelune/webdata/conventions.h"
#include "kavelune/webdata/data_methods.h"
#include "kavelune/webdata/data_params.h"

namespace kavelune::webdata {
namespace {

using nlohmann::json;
namespace res = coordinator::resources;

// The shared last step of the move, switch and reset handlers. The reload of the adjustments is
// passed in as a callback, so apply_quick_format_op decides when it runs, and its result is not
// reported to the caller.
Result<json> apply_edit(coordinator::Coordinator& c, std::string_view kind, std::string_view id,
                        store::QuickFormatEdit edit) {
  auto r = store::apply_quick_format_op(c.store().get(), kind, id, edit, [&] { (void)res::reload_quick_adjustments(c); });
  if (!r) return std::unexpected(r.error());
  return ok_object();
}

// Preview and import both parse through here, so they reject the same texts with the same message.
Result<quick::QuickUserFile> read_quick_file(const std::string& content) {
  auto file = quick::parse_quick_user_file(content);
  if (!file) return fail("不是一份有效的快捷输入设置文件: {}", file.error().message);
  return file;
}

}  // namespace

Result<json> quick_list(coordinator::Coordinator& c, const json&) {
  // Stands in when no formats are loaded. It is static and an lvalue, so the reference below binds
  // to either table without a copy and stays valid.
  static const quick::QuickFormatTable kNoQuickFormats;
  const auto& formats = c.resources().quick_formats ? *c.resources().quick_formats : kNoQuickFormats;
  const int32_t places = config::clamp_decimal_places(c.config_snapshot()->config.schema.quick_input.decimal_places);
  // Read once, so that all samples in one reply are built for the same date, even around midnight.
  const LocalTime now = local_now();
  const auto entries =
      quick::quick_list(formats, res::quick_adjustments(c), static_cast<uint32_t>(places),
                        {now.year, now.month, now.day},
                        quick::make_quick_expression_evaluator(coordinator::display_program_ops()));
  // The list is rendered as JSON text first and parsed back here, so quick_list_json has to return
  // valid JSON: parse throws on anything else.
  return json::parse(quick::quick_list_json(entries));
}

Result<json> quick_move(coordinator::Coordinator& c, const json& params) {
  KV_TRY(kind, read_required_string(params, "kind"));
  KV_TRY(id, read_required_string(params, "id"));
  // A request without an index moves the entry to index 0.
  const uint64_t index = read_u64_param(params, "index", 0);
  return apply_edit(c, *kind, *id, {store::QuickFormatEdit::Move{index}});
}

Result<json> quick_set_enabled(coordinator::Coordinator& c, const json& params) {
  KV_TRY(kind, read_required_string(params, "kind"));
  KV_TRY(id, read_required_string(params, "id"));
  const std::optional<bool> enabled = read_opt_bool_param(params, "enabled");
  // The switch has to be stated here, unlike in phrase_set_enabled, where a missing value means
  // true.
  if (!enabled) return std::unexpected(missing_param_error("enabled"));
  return apply_edit(c, *kind, *id, {store::QuickFormatEdit::SetEnabled{*enabled}});
}

Result<json> quick_reset_entry(coordinator::Coordinator& c, const json& params) {
  KV_TRY(kind, read_required_string(params, "kind"));
  KV_TRY(id, read_required_string(params, "id"));
  return apply_edit(c, *kind, *id, {store::QuickFormatEdit::ResetEntry{}});
}

Result<json> quick_reset_kind(coordinator::Coordinator& c, const json& params) {
  KV_TRY(kind, read_required_string(params, "kind"));
  // The reset concerns the whole kind, so the id is passed empty.
  return apply_edit(c, *kind, {}, {store::QuickFormatEdit::ResetKind{}});
}

Result<json> quick_export(coordinator::Coordinator& c, const json&) {
  KV_TRY(st, require_store(c));
  KV_TRY(records, (*st)->list_quick_formats());
  return json{{"content", quick::render_quick_user_file(*records)}};
}

// Works from the text alone and does not touch the store, so its numbers describe what the file
// contains and not what an import would change.
Result<json> quick_preview_import(coordinator::Coordinator&, const json& params) {
  KV_TRY(content, read_required_string(params, "content"));
  KV_TRY(file, read_quick_file(*content));
  uint64_t moved = 0, disabled = 0;
  json kinds = json::array();
  // A kind is named only if it has something to apply. With 3 moves and 2 disabled entries in one
  // kind and none in a second, the reply has moved 3, disabled 2 and one name in kinds.
  for (const quick::QuickUserAdjust& a : file->adjust) {
    moved += a.moves.size();
    disabled += a.disabled.size();
    if (!a.moves.empty() || !a.disabled.empty()) kinds.push_back(quick::quick_kind_name(a.kind));
  }
  return json{{"disabled", disabled},
              {"ignoredFormats", file->custom.size()},
              {"kinds", std::move(kinds)},
              {"moved", moved},
              {"skipped", file->warnings}};
}

Result<json> quick_import(coordinator::Coordinator& c, const json& params) {
  KV_TRY(content, read_required_string(params, "content"));
  const std::optional<std::string> strategy = read_opt_string(params, "strategy");
  // Only "replace", in any ASCII case, selects replacing; a missing strategy or any other word
  // gives false.
  const bool replace = strategy && equals_ignoring_ascii_case(*strategy, "replace");
  KV_TRY(st, require_store(c));
  // Parsed before anything is applied, so a text that does not parse leaves the stored formats as
  // they were.
  KV_TRY(file, read_quick_file(*content));
  KV_TRY(counts, quick::apply_quick_user_file(**st, *file, replace));
  (void)res::reload_quick_adjustments(c);
  // The moves and disabled counts come from applying the file, while the ignored formats and
  // warnings come from parsing it.
  return json{{"disabled", counts->disabled},
              {"ignoredFormats", file->custom.size()},
              {"moved", counts->moves},
              {"skipped", file->warnings}};
}

}  // namespace kavelune::webdata
