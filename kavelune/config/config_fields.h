// kavelune/config/config_fields.h: the declarative field tables of the configuration records.
//
// One table per record lists its fields in declaration order: the TOML key, the kind of the
// value, where the field lives in the record, the value a reader gives the field when its key is
// missing (where that differs from the record's default) and whether the key is left out when
// empty. The reader, the TOML value writer, the document writer and the JSON writer all walk
// these tables, so a key exists, is spelled and is ordered the same way in every form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kavelune/config/config.h"

namespace kavelune::config {

// The value kinds; they fix each form of a field and, for the integers, the expected text of a
// reading error ("u64" and "usize" differ only there).
enum class FieldKind : uint8_t {
  boolean,
  u64,
  usize,
  u32,
  i32,
  f32,
  f64,
  string,
  string_list,
  optional_string,  // left out when absent
  enumeration,      // one-byte tag written as its name
  record,
  record_list,      // array of tables
  string_map,       // table of strings
  string_list_map,  // table of string arrays
  kept_values,      // TOML values carried unchanged
};

struct RecordDesc;

struct RecordRef {
  const RecordDesc* desc;
  void* record;
};

// What a reader and the writers need of a std::vector of records.
struct RecordListOps {
  std::size_t (*size)(const void* list);
  void* (*at)(void* list, std::size_t index);
  void* (*append)(void* list);  // appends a default record and returns it
  void (*clear)(void* list);
};

struct RecordListRef {
  const RecordDesc* desc;
  void* list;
  const RecordListOps* ops;
};

struct EnumRef {
  std::span<const std::string_view> names;  // in tag order
  uint8_t* tag;
};

using StringList = std::vector<std::string>;
using StringMap = std::map<std::string, std::string>;
using StringListMap = std::map<std::string, std::vector<std::string>>;

// The field of one record instance, typed.
using FieldRef = std::variant<bool*, uint64_t*, uint32_t*, int32_t*, float*, double*,
                              std::string*, StringList*, std::optional<std::string>*, EnumRef,
                              RecordRef, RecordListRef, StringMap*, StringListMap*,
                              std::vector<KeptValue>*>;

// What a reader gives a field whose key is missing from a table that is present, when that is
// not the record's default. A missing nested record always takes its own default.
using Fallback = std::variant<std::monostate, bool, uint64_t, double, std::string_view>;

struct FieldDesc {
  std::string_view key;
  FieldKind kind;
  FieldRef (*ref)(void* record);
  Fallback fallback;
  bool omit_when_empty;
};

struct RecordDesc {
  std::string_view name;  // the type's name; "struct " + name is the expected text
  std::span<const FieldDesc> fields;
  void (*reset)(void* record);  // assigns the record's default
};

// The field table of each record of the model.
template <typename R>
const RecordDesc& record_desc();

template <> const RecordDesc& record_desc<Config>();
template <> const RecordDesc& record_desc<SchemaConfig>();
template <> const RecordDesc& record_desc<CodetableGlobal>();
template <> const RecordDesc& record_desc<CodetableFrequency>();
template <> const RecordDesc& record_desc<AutoPhraseConfig>();
template <> const RecordDesc& record_desc<PinyinGlobalConfig>();
template <> const RecordDesc& record_desc<PinyinFuzzy>();
template <> const RecordDesc& record_desc<PinyinFrequency>();
template <> const RecordDesc& record_desc<AutoLearnConfig>();
template <> const RecordDesc& record_desc<PinyinCompletion>();
template <> const RecordDesc& record_desc<PinyinShuangpin>();
template <> const RecordDesc& record_desc<PinyinGrammar>();
template <> const RecordDesc& record_desc<MixGlobal>();
template <> const RecordDesc& record_desc<EnglishGlobal>();
template <> const RecordDesc& record_desc<EnglishFrequency>();
template <> const RecordDesc& record_desc<QuickInputConfig>();
template <> const RecordDesc& record_desc<MixModeConfig>();
template <> const RecordDesc& record_desc<InputConfig>();
template <> const RecordDesc& record_desc<ScopeRelaxConfig>();
template <> const RecordDesc& record_desc<InputDefaultConfig>();
template <> const RecordDesc& record_desc<PunctConfig>();
template <> const RecordDesc& record_desc<SymbolConfig>();
template <> const RecordDesc& record_desc<AutoPairConfig>();
template <> const RecordDesc& record_desc<TempEnglishConfig>();
template <> const RecordDesc& record_desc<CapslockConfig>();
template <> const RecordDesc& record_desc<TempPinyinConfig>();
template <> const RecordDesc& record_desc<UrlConfig>();
template <> const RecordDesc& record_desc<AddWordConfig>();
template <> const RecordDesc& record_desc<S2TConfig>();
template <> const RecordDesc& record_desc<CmdbarConfig>();
template <> const RecordDesc& record_desc<PhraseConfig>();
template <> const RecordDesc& record_desc<AssociationConfig>();
template <> const RecordDesc& record_desc<KeysConfig>();
template <> const RecordDesc& record_desc<OverflowConfig>();
template <> const RecordDesc& record_desc<UiConfig>();
template <> const RecordDesc& record_desc<UiCandidateConfig>();
template <> const RecordDesc& record_desc<UiFontConfig>();
template <> const RecordDesc& record_desc<UiThemeConfig>();
template <> const RecordDesc& record_desc<ModeIndicatorConfig>();
template <> const RecordDesc& record_desc<TooltipConfig>();
template <> const RecordDesc& record_desc<StatusIndicatorConfig>();
template <> const RecordDesc& record_desc<ToolbarConfig>();
template <> const RecordDesc& record_desc<LangBarConfig>();
template <> const RecordDesc& record_desc<CommentDictSpec>();
template <> const RecordDesc& record_desc<StatsConfig>();
template <> const RecordDesc& record_desc<DebugConfig>();
template <> const RecordDesc& record_desc<MobileConfig>();
template <> const RecordDesc& record_desc<MobileAssociationConfig>();

// Sets every field that has a fallback of its own to that value.
void apply_fallbacks(const RecordDesc& desc, void* record);

}  // namespace kavelune::config
