// kavelune/scheme/schema_fields_p.h: one description per section of a scheme file, its keys in
// declared order (also the order of the positional array form). The TOML readers of both
// reading paths and the JSON writer walk these, so a field is added in one place.
#pragma once

#include <string_view>
#include <tuple>

#include "kavelune/base/field_table.h"
#include "kavelune/scheme/schema.h"

namespace kavelune::scheme::detail {

// Specialised for every section record: `name` is the record name of "struct {}" messages.
template <typename R>
struct Section;

// Holds for a record that has a Section specialisation. The primary template is only declared, so
// for other types the expression is ill-formed and the concept is false instead of the build
// failing. The JSON writer picks its branch by this.
template <typename T>
concept IsSection = requires { Section<T>::name; };

// No member here is optional, so all seven keys reach the JSON, empty strings and a false `hidden`
// included.
template <>
struct Section<SchemaInfo> {
  static constexpr std::string_view name = "SchemaInfo";
  // A tuple rather than an array, because pointers to a string member and to a bool member have
  // different types. Walkers unpack it with std::apply.
  static constexpr auto fields = std::tuple{
      field("id", &SchemaInfo::id),           field("name", &SchemaInfo::name),
      field("icon_label", &SchemaInfo::icon_label), field("version", &SchemaInfo::version),
      field("author", &SchemaInfo::author),   field("description", &SchemaInfo::description),
      field("hidden", &SchemaInfo::hidden)};
};

// Each member is optional but declared with plain `field`, so the JSON writer gives null for an
// absent one. With only `enabled` set to true, the object has `enabled` true and seven nulls.
template <>
struct Section<CodeTableFrequencySpec> {
  using R = CodeTableFrequencySpec;
  static constexpr std::string_view name = "CodeTableFrequencySpec";
  static constexpr auto fields = std::tuple{
      field("enabled", &R::enabled),
      field("strategy", &R::strategy),
      field("promote_prefix", &R::promote_prefix),
      field("half_life", &R::half_life),
      field("protect_top_n", &R::protect_top_n),
      field("protect_top_n_len1", &R::protect_top_n_len1),
      field("protect_top_n_len2", &R::protect_top_n_len2),
      field("protect_top_n_len3", &R::protect_top_n_len3)};
};

// The first four keys have plain defaults and are written as 0 or empty text when unset; the rest
// are optional and become null. An absent `frequency` is a single null, not an object full of
// nulls.
template <>
struct Section<CodeTableSpec> {
  using R = CodeTableSpec;
  static constexpr std::string_view name = "CodeTableSpec";
  static constexpr auto fields = std::tuple{
      field("max_code_length", &R::max_code_length),
      field("base_sort", &R::base_sort),
      field("input_chars", &R::input_chars),
      field("leading_chars", &R::leading_chars),
      field("top_code_commit", &R::top_code_commit),
      field("clear_on_empty_max", &R::clear_on_empty_max),
      field("auto_commit_at_full", &R::auto_commit_at_full),
      field("auto_commit_min_len", &R::auto_commit_min_len),
      field("punct_commit", &R::punct_commit),
      field("show_code_hint", &R::show_code_hint),
      field("single_code_input", &R::single_code_input),
      field("single_code_complete", &R::single_code_complete),
      field("short_code_yield_level", &R::short_code_yield_level),
      field("z_key_repeat", &R::z_key_repeat),
      field("z_key_action", &R::z_key_action),
      field("frequency", &R::frequency)};
};

template <>
struct Section<ShuangpinSpec> {
  static constexpr std::string_view name = "ShuangpinSpec";
  static constexpr auto fields = std::tuple{field("layout", &ShuangpinSpec::layout)};
};

// `shuangpin` is a nested section held by value, so it is written whatever `scheme` says. A
// default record gives an empty `scheme` and a `shuangpin` object with an empty `layout`.
template <>
struct Section<PinyinSpec> {
  static constexpr std::string_view name = "PinyinSpec";
  static constexpr auto fields =
      std::tuple{field("scheme", &PinyinSpec::scheme), field("shuangpin", &PinyinSpec::shuangpin)};
};

template <>
struct Section<MixedSpec> {
  static constexpr std::string_view name = "MixedSpec";
  static constexpr auto fields = std::tuple{field("primary_schema", &MixedSpec::primary_schema),
                                            field("secondary_schema", &MixedSpec::secondary_schema)};
};

template <>
struct Section<ChaiziSpec> {
  static constexpr std::string_view name = "ChaiziSpec";
  static constexpr auto fields =
      std::tuple{field("db_path", &ChaiziSpec::db_path), field("font_path", &ChaiziSpec::font_path),
                 field("font_family", &ChaiziSpec::font_family)};
};

// The four engine sections are plain members, so all of them appear in the JSON, not just the one
// that `type` selects.
template <>
struct Section<EngineSpec> {
  static constexpr std::string_view name = "EngineSpec";
  static constexpr auto fields =
      std::tuple{field("type", &EngineSpec::type), field("codetable", &EngineSpec::codetable),
                 field("pinyin", &EngineSpec::pinyin), field("mixed", &EngineSpec::mixed),
                 field("chaizi", &EngineSpec::chaizi)};
};

template <>
struct Section<DictSpec> {
  using R = DictSpec;
  static constexpr std::string_view name = "DictSpec";
  // The key `default` maps to `default_` because the word is reserved in C++. `default_enabled`
  // and `enabled` are optional, so the JSON keeps an unset flag (null) apart from one set to
  // false.
  static constexpr auto fields = std::tuple{
      field("id", &R::id),         field("label", &R::label),
      field("description", &R::description), field("path", &R::path),
      field("type", &R::type),     field("default", &R::default_),
      field("default_enabled", &R::default_enabled), field("enabled", &R::enabled),
      field("base_order", &R::base_order), field("default_weight", &R::default_weight)};
};

// The defaults inside apply only once the section exists. Schema holds it as an optional, so an
// absent section is null rather than an object of zeros.
template <>
struct Section<WeightSpec> {
  static constexpr std::string_view name = "WeightSpec";
  static constexpr auto fields =
      std::tuple{field("median", &WeightSpec::median), field("max", &WeightSpec::max),
                 field("min", &WeightSpec::min), field("mode", &WeightSpec::mode),
                 field("target", &WeightSpec::target)};
};

// `length_in_range` is carried as a list of any length: [2, 3] is written as [2, 3], and an unset
// one as an empty array.
template <>
struct Section<EncoderRule> {
  static constexpr std::string_view name = "EncoderRule";
  static constexpr auto fields = std::tuple{field("length_equal", &EncoderRule::length_equal),
                                            field("length_in_range", &EncoderRule::length_in_range),
                                            field("formula", &EncoderRule::formula)};
};

// `rules` is a vector of sections, so it becomes an array of EncoderRule objects in the vector's
// order.
template <>
struct Section<EncoderSpec> {
  static constexpr std::string_view name = "EncoderSpec";
  static constexpr auto fields =
      std::tuple{field("max_word_length", &EncoderSpec::max_word_length),
                 field("exclude_patterns", &EncoderSpec::exclude_patterns),
                 field("rules", &EncoderSpec::rules)};
};

// The two templates use `omittable_field`: an absent one leaves no key in the JSON, while one that
// is present and empty is written as empty text. Plain `field` would turn absence into null.
template <>
struct Section<OverlaySpec> {
  using R = OverlaySpec;
  static constexpr std::string_view name = "OverlaySpec";
  static constexpr auto fields = std::tuple{
      field("kind", &R::kind), field("show_all_on_enter", &R::show_all_on_enter),
      field("candidate_layout", &R::candidate_layout),
      omittable_field("comment_template_vertical", &R::comment_template_vertical),
      omittable_field("comment_template_horizontal", &R::comment_template_horizontal)};
};

// The root that the JSON walk starts from. Absent optional sections differ here: a default Schema
// writes `weight_spec` and `encoder` as null but has no `overlay` key at all.
template <>
struct Section<Schema> {
  static constexpr std::string_view name = "Schema";
  static constexpr auto fields = std::tuple{
      field("schema", &Schema::schema),           field("engine", &Schema::engine),
      field("dictionaries", &Schema::dictionaries), field("weight_spec", &Schema::weight_spec),
      field("encoder", &Schema::encoder),         field("key_actions", &Schema::key_actions),
      omittable_field("overlay", &Schema::overlay)};
};

}  // namespace kavelune::scheme::detail
