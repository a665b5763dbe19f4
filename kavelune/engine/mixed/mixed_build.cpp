/*
 * Builds a mixed engine out of up to three ordinary engines, each made by calling build_engine
 * again with a changed copy of the inputs. engine_build_hooks supplies the callbacks for
 * build_engine; its mixed callback leads to build_mixed_engine, which builds the parts with hooks
 * whose mixed callback refuses, so nesting stops after one level. A missing primary ends the build
 * with null, while the other two parts may stay null in the finished engine.
 */
#include "kavelune/engine/mixed/mixed_build.h"

#include "kavelune/base/log.h"
#include "kavelune/engine/log_targets.h"
#include "kavelune/engine/pinyin/pinyin_build.h"

namespace kavelune::engine::mixed {
namespace {

constexpr std::string_view kEnglishSchema = "english";

std::shared_ptr<Engine> build_part(const BuildInputs& in, std::string_view id, std::optional<bool> mixed_override,
                                   const BuildHooks& hooks) {
  BuildInputs part = in;
  part.id = std::string(id);
  part.mixed_override = mixed_override;
  return build_engine(part, hooks);
}

// The halves of a mixed scheme are built with these: a mixed scheme inside another (or naming
// itself) would recurse without end.
BuildHooks part_hooks(const BuildHooks& hooks, std::string_view outer) {
  // Just the mixed hook is replaced, so the parts still get the caller's pinyin hook. The lambda
  // keeps its own std::string of the outer id, because a stored hook can outlive the viewed text.
  BuildHooks parts = hooks;
  parts.mixed = [outer = std::string(outer)](const BuildInputs& in, const scheme::Schema&) -> std::shared_ptr<Engine> {
    log::warn(kManagerTarget, "mixed schema {} 不能作为混合方案 {} 的组成部分", in.id, outer);
    return nullptr;
  };
  return parts;
}

}  // namespace

std::shared_ptr<MixedEngine> build_mixed_engine(const BuildInputs& in, const scheme::Schema& schema,
                                                const BuildHooks& hooks) {
  const scheme::MixedSpec& spec = schema.engine.mixed;
  if (spec.primary_schema.empty()) {
    log::warn(kManagerTarget, "mixed schema {} 缺少 primary_schema", in.id);
    return nullptr;
  }
  const BuildHooks inner = part_hooks(hooks, in.id);
  auto primary = build_part(in, spec.primary_schema, std::nullopt, inner);
  if (!primary) return nullptr;
  std::shared_ptr<Engine> secondary;
  if (!spec.secondary_schema.empty()) {
    // The abbreviation switch travels as mixed_override here; the primary and English parts get
    // nullopt, which also clears an override the caller had set.
    secondary = build_part(in, spec.secondary_schema, in.mix.enable_pinyin_abbrev, inner);
  }
  std::shared_ptr<Engine> english;
  if (in.mix.enable_english) english = build_part(in, kEnglishSchema, std::nullopt, inner);
  log::info(kManagerTarget, "Built mixed engine {} (primary={}, secondary={}, english={})", in.id,
            spec.primary_schema, spec.secondary_schema, english != nullptr);
  // The primary's limit becomes the mixed engine's own, so it decides which input takes the
  // overflow path.
  const size_t max_code_length = primary->max_code_length();
  return std::make_shared<MixedEngine>(std::move(primary), std::move(secondary), std::move(english),
                                       mixed_engine_settings(in.mix, max_code_length));
}

BuildHooks engine_build_hooks() {
  BuildHooks hooks;
  hooks.pinyin = [](const BuildInputs& in, const scheme::Schema& schema) -> std::shared_ptr<Engine> {
    return pinyin::build_pinyin_engine(in, schema);
  };
  hooks.mixed = [](const BuildInputs& in, const scheme::Schema& schema) -> std::shared_ptr<Engine> {
    // Fresh hooks are made when this callback runs, not while engine_build_hooks itself is
    // running, so the call does not recurse.
    return build_mixed_engine(in, schema, engine_build_hooks());
  };
  return hooks;
}

}  // namespace kavelune::engine::mixed
