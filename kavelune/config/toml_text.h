// kavelune/config/toml_text.h: the text forms our own TOML writers share.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kavelune/base/result.h"
#include "kavelune/base/toml_fwd.h"

namespace kavelune::config {

// How toml_basic_string writes a tab: as `\t`, or as it is, which TOML allows in a basic string
// (quick input's user file has always written its ids so).
enum class TomlTab { escaped, raw };

// `text` as a TOML basic string: quotes and backslashes escaped, the short escapes for
// \b \t \n \f \r (\t as `tab` says), and \uXXXX for the other control characters. The text
// must be UTF-8.
std::string toml_basic_string(std::string_view text, TomlTab tab = TomlTab::escaped);

// Appends the basic string of `text`, refusing text that is not UTF-8 (TOML files are).
Result<void> append_toml_string(std::string& out, std::string_view text);

// One value of a small file of ours; the error names `key` and what was expected there.
Result<std::string> toml_string_at(const toml::node& node, std::string_view key);
Result<bool> toml_bool_at(const toml::node& node, std::string_view key);
Result<int32_t> toml_int32_at(const toml::node& node, std::string_view key);

}  // namespace kavelune::config
