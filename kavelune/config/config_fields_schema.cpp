// The field tables of the `schema` section.
#include "kavelune/config/config_fields_p.h"

namespace kavelune::config {

using fields::field;
using fields::record;

template <>
const RecordDesc& record_desc<SchemaConfig>() {
  using R = SchemaConfig;
  static const FieldDesc table[] = {
      field<&R::active>("active"),
      field<&R::available>("available"),
      field<&R::primary_codetable>("primary_codetable"),
      field<&R::primary_pinyin>("primary_pinyin"),
      field<&R::codetable>("codetable"),
      field<&R::pinyin>("pinyin"),
      field<&R::mix>("mix"),
      field<&R::english>("english"),
      field<&R::quick_input>("quick_input"),
      field<&R::special_modes>("special_modes"),
      field<&R::mix_modes>("mix_modes"),
  };
  static const RecordDesc desc = record<R>("SchemaConfig", table);
  return desc;
}

template <>
const RecordDesc& record_desc<CodetableGlobal>() {
  using R = CodetableGlobal;
  static const FieldDesc table[] = {
      field<&R::top_code_commit>("top_code_commit"),
      field<&R::clear_on_empty_max>("clear_on_empty_max"),
      field<&R::auto_commit_at_full>("auto_commit_at_full"),
      field<&R::auto_commit_min_len>("auto_commit_min_len"),
      field<&R::punct_commit>("punct_commit"),
      field<&R::show_code_hint>("show_code_hint"),
      field<&R::single_code_input>("single_code_input"),
      field<&R::single_code_complete>("single_code_complete"),
      field<&R::z_key_repeat>("z_key_repeat"),
      field<&R::z_key_action>("z_key_action"),
      field<&R::input_chars>("input_chars"),
      field<&R::leading_chars>("leading_chars"),
      field<&R::short_code_yield_level>("short_code_yield_level"),
      field<&R::frequency>("frequency"),
      field<&R::auto_phrase>("auto_phrase"),
  };
  static const RecordDesc desc = record<R>("CodetableGlobal", table);
  return desc;
}

template <>
const RecordDesc& record_desc<CodetableFrequency>() {
  using R = CodetableFrequency;
  static const FieldDesc table[] = {
      field<&R::enabled>("enabled"),
      field<&R::protect_top_n>("protect_top_n"),
      field<&R::protect_top_n_len1>("protect_top_n_len1"),
      field<&R::protect_top_n_len2>("protect_top_n_len2"),
      field<&R::protect_top_n_len3>("protect_top_n_len3"),
      field<&R::strategy>("strategy"),
      field<&R::promote_prefix>("promote_prefix"),
      field<&R::half_life>("half_life"),
  };
  static const RecordDesc desc = record<R>("CodetableFrequency", table);
  return desc;
}

template <>
const RecordDesc& record_desc<AutoPhraseConfig>() {
  using R = AutoPhraseConfig;
  static const FieldDesc table[] = {
      field<&R::enabled>("enabled"),
      field<&R::min_phrase_len>("min_phrase_len"),
      field<&R::max_phrase_len>("max_phrase_len"),
      field<&R::promote_count>("promote_count"),
      field<&R::idle_timeout_ms>("idle_timeout_ms"),
      field<&R::temp_max_entries>("temp_max_entries"),
  };
  static const RecordDesc desc = record<R>("AutoPhraseConfig", table);
  return desc;
}

template <>
const RecordDesc& record_desc<PinyinGlobalConfig>() {
  using R = PinyinGlobalConfig;
  static const FieldDesc table[] = {
      field<&R::show_code_hint>("show_code_hint"),
      field<&R::use_smart_compose>("use_smart_compose"),
      field<&R::separator>("separator"),
      field<&R::fuzzy>("fuzzy"),
      field<&R::frequency>("frequency"),
      field<&R::auto_learn>("auto_learn"),
      field<&R::completion>("completion"),
      field<&R::shuangpin>("shuangpin"),
      field<&R::grammar>("grammar"),
  };
  static const RecordDesc desc = record<R>("PinyinGlobalConfig", table);
  return desc;
}

template <>
const RecordDesc& record_desc<PinyinFuzzy>() {
  using R = PinyinFuzzy;
  static const FieldDesc table[] = {
      field<&R::enabled>("enabled"),   field<&R::zh_z>("zh_z"),
      field<&R::ch_c>("ch_c"),         field<&R::sh_s>("sh_s"),
      field<&R::n_l>("n_l"),           field<&R::f_h>("f_h"),
      field<&R::r_l>("r_l"),           field<&R::an_ang>("an_ang"),
      field<&R::en_eng>("en_eng"),     field<&R::in_ing>("in_ing"),
      field<&R::ian_iang>("ian_iang"), field<&R::uan_uang>("uan_uang"),
  };
  static const RecordDesc desc = record<R>("PinyinFuzzy", table);
  return desc;
}

template <>
const RecordDesc& record_desc<PinyinFrequency>() {
  using R = PinyinFrequency;
  static const FieldDesc table[] = {
      field<&R::enabled>("enabled"),
      field<&R::half_life>("half_life"),
      field<&R::base_scale>("base_scale"),
      field<&R::recency_peak>("recency_peak"),
      // A table that is present but lacks the key reads "single"; a missing table keeps the
      // record's default, the empty text.
      field<&R::promote_prefix>("promote_prefix", std::string_view("single")),
  };
  static const RecordDesc desc = record<R>("PinyinFrequency", table);
  return desc;
}

template <>
const RecordDesc& record_desc<AutoLearnConfig>() {
  using R = AutoLearnConfig;
  static const FieldDesc table[] = {
      field<&R::enabled>("enabled"),
      field<&R::min_word_length>("min_word_length"),
      field<&R::max_word_length>("max_word_length"),
      field<&R::promote_count>("promote_count"),
  };
  static const RecordDesc desc = record<R>("AutoLearnConfig", table);
  return desc;
}

template <>
const RecordDesc& record_desc<PinyinCompletion>() {
  using R = PinyinCompletion;
  static const FieldDesc table[] = {
      field<&R::min_syllables>("min_syllables"),
      field<&R::max_extra_syllables>("max_extra_syllables"),
  };
  static const RecordDesc desc = record<R>("PinyinCompletion", table);
  return desc;
}

template <>
const RecordDesc& record_desc<PinyinShuangpin>() {
  using R = PinyinShuangpin;
  static const FieldDesc table[] = {
      field<&R::allow_full_pinyin>("allow_full_pinyin"),
  };
  static const RecordDesc desc = record<R>("PinyinShuangpin", table);
  return desc;
}

template <>
const RecordDesc& record_desc<PinyinGrammar>() {
  using R = PinyinGrammar;
  static const FieldDesc table[] = {
      field<&R::weight>("weight"),
      field<&R::model>("model"),
  };
  static const RecordDesc desc = record<R>("PinyinGrammar", table);
  return desc;
}

template <>
const RecordDesc& record_desc<MixGlobal>() {
  using R = MixGlobal;
  static const FieldDesc table[] = {
      field<&R::show_source_hint>("show_source_hint"),
      field<&R::enable_english>("enable_english"),
      // The default record holds true; a table that lacks the key reads false.
      field<&R::pinyin_only_overflow>("pinyin_only_overflow", false),
      field<&R::top_code_override_pinyin>("top_code_override_pinyin"),
      field<&R::auto_commit_block_on_pinyin>("auto_commit_block_on_pinyin"),
      field<&R::auto_commit_block_on_english>("auto_commit_block_on_english"),
      field<&R::min_pinyin_length>("min_pinyin_length"),
      field<&R::min_english_length>("min_english_length"),
      field<&R::block_commit_on_pinyin_word>("block_commit_on_pinyin_word"),
      field<&R::pinyin_word_min_weight>("pinyin_word_min_weight"),
      field<&R::pinyin_partial_candidates>("pinyin_partial_candidates"),
      field<&R::pinyin_partial_candidates_overflow>("pinyin_partial_candidates_overflow"),
      field<&R::enable_pinyin_abbrev>("enable_pinyin_abbrev"),
  };
  static const RecordDesc desc = record<R>("MixGlobal", table);
  return desc;
}

template <>
const RecordDesc& record_desc<EnglishGlobal>() {
  using R = EnglishGlobal;
  static const FieldDesc table[] = {
      field<&R::frequency>("frequency"),
      field<&R::commit_space>("commit_space"),
  };
  static const RecordDesc desc = record<R>("EnglishGlobal", table);
  return desc;
}

template <>
const RecordDesc& record_desc<EnglishFrequency>() {
  using R = EnglishFrequency;
  static const FieldDesc table[] = {
      field<&R::enabled>("enabled"),
      field<&R::strategy>("strategy"),
      field<&R::promote_prefix>("promote_prefix"),
      field<&R::half_life>("half_life"),
      field<&R::code_scope>("code_scope"),
  };
  static const RecordDesc desc = record<R>("EnglishFrequency", table);
  return desc;
}

template <>
const RecordDesc& record_desc<QuickInputConfig>() {
  using R = QuickInputConfig;
  static const FieldDesc table[] = {
      field<&R::decimal_places>("decimal_places"),
  };
  static const RecordDesc desc = record<R>("QuickInputConfig", table);
  return desc;
}

template <>
const RecordDesc& record_desc<MixModeConfig>() {
  using R = MixModeConfig;
  static const FieldDesc table[] = {
      field<&R::id>("id"),
      field<&R::name>("name"),
      field<&R::short_name>("short_name"),
      field<&R::trigger_keys>("trigger_keys"),
      field<&R::members>("members"),
      field<&R::candidate_layout>("candidate_layout"),
      field<&R::comment_template_vertical>("comment_template_vertical"),
      field<&R::comment_template_horizontal>("comment_template_horizontal"),
      field<&R::free_input>("free_input"),
      field<&R::free_input_takes_select_keys>("free_input_takes_select_keys"),
  };
  static const RecordDesc desc = record<R>("MixModeConfig", table);
  return desc;
}

}  // namespace kavelune::config
