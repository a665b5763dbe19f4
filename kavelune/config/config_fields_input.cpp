// The field tables of the `input` section.
#include "kavelune/config/config_fields_p.h"

namespace kavelune::config {

using fields::field;
using fields::record;
using fields::u64_field;

template <>
const RecordDesc& record_desc<InputConfig>() {
  using R = InputConfig;
  static const FieldDesc table[] = {
      field<&R::filter_mode>("filter_mode"),
      field<&R::scope_relax>("scope_relax"),
      field<&R::enter_behavior>("enter_behavior"),
      field<&R::space_on_empty_behavior>("space_on_empty_behavior"),
      field<&R::numpad_behavior>("numpad_behavior"),
      field<&R::default_>("default"),
      field<&R::punct>("punct"),
      field<&R::symbol>("symbol"),
      field<&R::auto_pair>("auto_pair"),
      field<&R::temp_english>("temp_english"),
      field<&R::capslock>("capslock"),
      field<&R::temp_pinyin>("temp_pinyin"),
      field<&R::url>("url"),
      field<&R::add_word>("add_word"),
      field<&R::s2t>("s2t"),
      field<&R::cmdbar>("cmdbar"),
      field<&R::phrase>("phrase"),
      field<&R::top_commit_mode>("top_commit_mode"),
      field<&R::association>("association"),
  };
  static const RecordDesc desc = record<R>("InputConfig", table);
  return desc;
}

template <>
const RecordDesc& record_desc<ScopeRelaxConfig>() {
  using R = ScopeRelaxConfig;
  static const FieldDesc table[] = {
      field<&R::page_end_key>("page_end_key"),
      field<&R::prefix>("prefix"),
  };
  static const RecordDesc desc = record<R>("ScopeRelaxConfig", table);
  return desc;
}

template <>
const RecordDesc& record_desc<InputDefaultConfig>() {
  using R = InputDefaultConfig;
  static const FieldDesc table[] = {
      field<&R::remember_last_state>("remember_last_state"),
      field<&R::chinese_mode>("chinese_mode"),
      field<&R::full_width>("full_width"),
      field<&R::chinese_punct>("chinese_punct"),
      field<&R::state_scope>("state_scope"),
  };
  static const RecordDesc desc = record<R>("InputDefaultConfig", table);
  return desc;
}

template <>
const RecordDesc& record_desc<PunctConfig>() {
  using R = PunctConfig;
  static const FieldDesc table[] = {
      field<&R::follow_mode>("follow_mode"),
      field<&R::smart_after_digit>("smart_after_digit"),
      field<&R::smart_list>("smart_list"),
      field<&R::custom_enabled>("custom_enabled"),
      field<&R::custom_mappings>("custom_mappings"),
  };
  static const RecordDesc desc = record<R>("PunctConfig", table);
  return desc;
}

template <>
const RecordDesc& record_desc<SymbolConfig>() {
  using R = SymbolConfig;
  static const FieldDesc table[] = {
      field<&R::smart_mode>("smart_mode"),
      field<&R::smart_timeout_ms>("smart_timeout_ms"),
      field<&R::smart_chars>("smart_chars"),
      field<&R::smart_method>("smart_method"),
      field<&R::english_punct_mode>("english_punct_mode"),
      field<&R::english_mode>("english_mode"),
      field<&R::english_chars>("english_chars"),
  };
  static const RecordDesc desc = record<R>("SymbolConfig", table);
  return desc;
}

template <>
const RecordDesc& record_desc<AutoPairConfig>() {
  using R = AutoPairConfig;
  static const FieldDesc table[] = {
      field<&R::chinese>("chinese"),
      field<&R::english>("english"),
      field<&R::chinese_pairs>("chinese_pairs"),
      field<&R::english_pairs>("english_pairs"),
      field<&R::jump_out_keys>("jump_out_keys"),
      field<&R::state_ttl_secs>("state_ttl_secs"),
  };
  static const RecordDesc desc = record<R>("AutoPairConfig", table);
  return desc;
}

template <>
const RecordDesc& record_desc<TempEnglishConfig>() {
  using R = TempEnglishConfig;
  static const FieldDesc table[] = {
      field<&R::enabled>("enabled"),
      field<&R::show_candidates>("show_candidates"),
      field<&R::shift_behavior>("shift_behavior"),
      field<&R::trigger_keys>("trigger_keys"),
      field<&R::allow_symbols>("allow_symbols"),
      field<&R::symbol_chars>("symbol_chars"),
      field<&R::space_as_input>("space_as_input"),
      field<&R::candidate_layout>("candidate_layout"),
      field<&R::comment_template_vertical>("comment_template_vertical"),
      field<&R::comment_template_horizontal>("comment_template_horizontal"),
      field<&R::case_variants>("case_variants"),
  };
  static const RecordDesc desc = record<R>("TempEnglishConfig", table);
  return desc;
}

template <>
const RecordDesc& record_desc<CapslockConfig>() {
  using R = CapslockConfig;
  static const FieldDesc table[] = {
      field<&R::cancel_on_mode_switch>("cancel_on_mode_switch"),
  };
  static const RecordDesc desc = record<R>("CapslockConfig", table);
  return desc;
}

template <>
const RecordDesc& record_desc<TempPinyinConfig>() {
  using R = TempPinyinConfig;
  static const FieldDesc table[] = {
      field<&R::enabled>("enabled"),
      field<&R::trigger_keys>("trigger_keys"),
      field<&R::hotkey>("hotkey"),
      field<&R::candidate_layout>("candidate_layout"),
      field<&R::comment_template_vertical>("comment_template_vertical"),
      field<&R::comment_template_horizontal>("comment_template_horizontal"),
  };
  static const RecordDesc desc = record<R>("TempPinyinConfig", table);
  return desc;
}

template <>
const RecordDesc& record_desc<UrlConfig>() {
  using R = UrlConfig;
  static const FieldDesc table[] = {
      field<&R::enabled>("enabled"),
      field<&R::prefixes>("prefixes"),
      field<&R::candidate_layout>("candidate_layout"),
      field<&R::comment_template_vertical>("comment_template_vertical"),
      field<&R::comment_template_horizontal>("comment_template_horizontal"),
  };
  static const RecordDesc desc = record<R>("UrlConfig", table);
  return desc;
}

template <>
const RecordDesc& record_desc<AddWordConfig>() {
  using R = AddWordConfig;
  static const FieldDesc table[] = {
      field<&R::candidate_layout>("candidate_layout"),
  };
  static const RecordDesc desc = record<R>("AddWordConfig", table);
  return desc;
}

template <>
const RecordDesc& record_desc<S2TConfig>() {
  using R = S2TConfig;
  static const FieldDesc table[] = {
      field<&R::enabled>("enabled"),
      field<&R::variant>("variant"),
  };
  static const RecordDesc desc = record<R>("S2TConfig", table);
  return desc;
}

template <>
const RecordDesc& record_desc<CmdbarConfig>() {
  using R = CmdbarConfig;
  static const FieldDesc table[] = {
      field<&R::enabled>("enabled"),
      field<&R::candidate_prefix>("candidate_prefix"),
  };
  static const RecordDesc desc = record<R>("CmdbarConfig", table);
  return desc;
}

template <>
const RecordDesc& record_desc<PhraseConfig>() {
  using R = PhraseConfig;
  static const FieldDesc table[] = {
      field<&R::min_prefix>("min_prefix"),
  };
  static const RecordDesc desc = record<R>("PhraseConfig", table);
  return desc;
}

template <>
const RecordDesc& record_desc<AssociationConfig>() {
  using R = AssociationConfig;
  static const FieldDesc table[] = {
      field<&R::kind>("kind"),
      field<&R::mode>("mode"),
      field<&R::max_count>("max_count"),
      field<&R::space_commits>("space_commits"),
      u64_field<&R::hide_after_ms>("hide_after_ms"),
      field<&R::hint>("hint"),
      field<&R::history>("history"),
      field<&R::bigram>("bigram"),
      field<&R::prefix>("prefix"),
      field<&R::punct>("punct"),
  };
  static const RecordDesc desc = record<R>("AssociationConfig", table);
  return desc;
}

}  // namespace kavelune::config
