// kavelune/config/config_read.h: reading the configuration from the merged TOML tree, field by
// field.
//
// A record is read from a table key by key (entries in ascending byte order of their keys, keys
// that name no field skipped, missing keys at their fallbacks) or from an array by position in
// field order. Readers check the form of a value only; texts that name keys, actions or modes
// are stored as written. The first wrong value ends the read with a ConfigReadError that names
// the dotted key path of the value; nothing partly read is returned.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kavelune/base/toml_fwd.h"

#include "kavelune/base/result.h"
#include "kavelune/config/config.h"
#include "kavelune/config/config_fields.h"

namespace kavelune::config {

struct ConfigReadError {
  std::string message;                // one line
  std::vector<std::string> key_path;  // outermost key first

  // The message and a line break, then "in `a.b.c`" and a line break when the path is not
  // empty.
  std::string to_string() const;
  Error to_error() const { return Error{to_string()}; }

  friend bool operator==(const ConfigReadError&, const ConfigReadError&) = default;
};

template <typename T>
using ReadResult = std::expected<T, ConfigReadError>;

// The value readers, one per value kind. A date-time is read as a string holding its TOML text
// wherever a string is accepted; nothing else converts between kinds.
ReadResult<std::string> read_config_string(const toml::node& node);
ReadResult<bool> read_config_bool(const toml::node& node);
ReadResult<uint64_t> read_config_u64(const toml::node& node);    // 0 to 2^63-1, "u64"
ReadResult<uint64_t> read_config_usize(const toml::node& node);  // the same, "usize"
ReadResult<uint32_t> read_config_u32(const toml::node& node);
ReadResult<int32_t> read_config_i32(const toml::node& node);
ReadResult<float> read_config_f32(const toml::node& node);   // a float or an integer
ReadResult<double> read_config_f64(const toml::node& node);  // a float or an integer
ReadResult<std::vector<std::string>> read_config_string_list(const toml::node& node);
// A table of strings; a failing value names its entry's key at the end of the path.
ReadResult<StringMap> read_config_string_table(const toml::node& node);
// A table of string arrays (input.punct.custom_mappings).
ReadResult<StringListMap> read_config_punct_mappings(const toml::node& node);

// The enumerations: the name as a string, or a table with one entry named by it whose value is
// an empty table or an empty array.
ReadResult<CandidateLayout> read_config_candidate_layout(const toml::node& node);
ReadResult<TopCommitMode> read_config_top_commit_mode(const toml::node& node);
ReadResult<SmartMethod> read_config_smart_method(const toml::node& node);
ReadResult<FreeInputMode> read_free_input_mode(const toml::node& node);

// The value of a key a record reader has matched, read with `read`; a failure gets the key put
// in front of its path. With no pending value it fails with "value is missing".
template <typename Reader>
auto next_config_value(std::string_view key, const toml::node* pending, Reader&& read)
    -> decltype(read(*pending)) {
  if (pending == nullptr) return std::unexpected(ConfigReadError{"value is missing", {}});
  auto result = std::forward<Reader>(read)(*pending);
  if (!result) result.error().key_path.insert(result.error().key_path.begin(), std::string(key));
  return result;
}

// Reads any record of the model by its field table into `record`, which is reset first.
ReadResult<void> read_config_record(const toml::node& node, const RecordDesc& desc, void* record);

template <typename R>
ReadResult<R> read_config_record(const toml::node& node) {
  R record;
  if (auto read = read_config_record(node, record_desc<R>(), &record); !read) {
    return std::unexpected(std::move(read.error()));
  }
  return record;
}

// The whole root: each section key goes to its section's reader, other keys are skipped and a
// missing section takes its default. A failure is reported with the section key first.
ReadResult<Config> deserialize_config(const toml::node& root);

// The section readers; each takes the value under its top-level key, and the key path of an
// error starts below that key.
ReadResult<SchemaConfig> deserialize_schema_config(const toml::node& node);
ReadResult<InputConfig> deserialize_input_config(const toml::node& node);
ReadResult<KeysConfig> deserialize_keys_config(const toml::node& node);
ReadResult<UiConfig> deserialize_ui_config(const toml::node& node);
ReadResult<StatsConfig> deserialize_stats_config(const toml::node& node);
ReadResult<DebugConfig> deserialize_debug_config(const toml::node& node);
ReadResult<MobileConfig> deserialize_mobile_config(const toml::node& node);

// The lists of records and of kept values: an array is required ("a sequence").
ReadResult<std::vector<MixModeConfig>> read_mix_modes(const toml::node& node);
ReadResult<std::vector<CommentDictSpec>> deserialize_comment_dict_specs(const toml::node& node);
ReadResult<std::vector<KeptValue>> deserialize_special_modes(const toml::node& node);

// A TOML value as it was read; tables keep document order where the nodes still carry their
// source positions (parsed nodes do, copies do not), otherwise key order.
KeptValue kept_value_from_toml(const toml::node& node);

}  // namespace kavelune::config
