/*
 * Turns the TOML text of a phrase list into SystemPhrase records and drops bad entries one at a
 * time. parse_phrase_file checks size and encoding, then hands the text to read_phrase_text, which
 * parses the whole document and passes its array to read_elements. On a syntax error read_sections
 * cuts the text into pieces and sends those that parse through the same read_elements. All of them
 * add to one PhraseFileContents, so the entry limit and the skipped count run across sections. An
 * error inside an entry travels up as a Result and ends as a warning in read_elements.
 */
#include "kavelune/quick/phrase_file.h"

#include <limits>
#include <optional>
#include <system_error>

#include "kavelune/base/file.h"
#include "kavelune/base/log.h"
#include "kavelune/base/result.h"
#include "kavelune/base/toml.h"
#include "kavelune/base/toml_parse.h"
#include "kavelune/base/utf8.h"

namespace kavelune::quick {
namespace {

constexpr std::string_view kLogPhraseFile = "kavelune::quick::phrase";

// An entry is either a table addressed by key or an array addressed by position: ['sj', '$HH:$mm']
// has its code at index 0 and its text at 1. A successful null means the member is absent, which
// callers keep apart from the error for an entry of neither shape.
Result<const toml::node*> member_phrase_file(const toml::node& element, std::string_view key, size_t index) {
  if (const toml::table* t = element.as_table()) return t->get(key);
  if (const toml::array* a = element.as_array()) return index < a->size() ? a->get(index) : nullptr;
  return fail("phrases 的条目应为表或数组");
}

Result<std::optional<std::string>> string_member(const toml::node& element, std::string_view key, size_t index) {
  auto node = member_phrase_file(element, key, index);
  if (!node) return fail(node.error());
  if (*node == nullptr) return std::optional<std::string>();
  if (const auto* s = (*node)->as_string()) return std::optional<std::string>(s->get());
  return fail("`{}` 应为字符串", key);
}

Result<std::optional<int32_t>> int_member(const toml::node& element, std::string_view key, size_t index) {
  auto node = member_phrase_file(element, key, index);
  if (!node) return fail(node.error());
  if (*node == nullptr) return std::optional<int32_t>();
  // A float is not an integer node, so 1.5 is refused here rather than truncated.
  const auto* v = (*node)->as_integer();
  if (v == nullptr) return fail("`{}` 应为整数", key);
  // TOML integers are 64-bit, so the range is tested before the cast: 2147483648 is refused,
  // -2147483648 passes.
  if (v->get() < std::numeric_limits<int32_t>::min() || v->get() > std::numeric_limits<int32_t>::max()) {
    return fail("`{}` 超出 32 位整数范围: {}", key, v->get());
  }
  return std::optional<int32_t>(static_cast<int32_t>(v->get()));
}

struct RawPhrase {
  std::string code, text;
  // read_entry repeats this default and the one below in its value_or calls; keep them in step.
  int32_t weight = 1000;
  int32_t position = 0;
  std::optional<std::string> platform;
};

Result<RawPhrase> read_entry(const toml::node& element) {
  RawPhrase raw;
  auto code = string_member(element, "code", 0);
  if (!code) return fail(code.error());
  // The outer test was for a wrong type, this one is for an absent member. An empty string is
  // present and passes.
  if (!*code) return fail("缺少 `code`");
  auto text = string_member(element, "text", 1);
  if (!text) return fail(text.error());
  if (!*text) return fail("缺少 `text`");
  auto weight = int_member(element, "weight", 2);
  if (!weight) return fail(weight.error());
  auto position = int_member(element, "position", 3);
  if (!position) return fail(position.error());
  auto platform = string_member(element, "platform", 4);
  if (!platform) return fail(platform.error());
  raw.code = std::move(**code);
  raw.text = std::move(**text);
  raw.weight = weight->value_or(1000);
  raw.position = position->value_or(0);
  raw.platform = std::move(*platform);
  return raw;
}

// Case is ignored but spaces are not trimmed: 'WINDOWS' passes, ' windows' does not.
bool for_this_platform(const std::optional<std::string>& platform) {
  if (!platform) return true;
  const std::string lower = to_lower(*platform);
  return lower.empty() || lower == "all" || lower == "windows";
}

}  // namespace

namespace {

// first_index is the number of entries before this list. It is incremented before use, so warnings
// count from 1.
void read_elements(const toml::array& list, std::string_view path, size_t first_index, PhraseFileContents& out) {
  size_t index = first_index;
  bool full = false;
  for (const toml::node& element : list) {
    ++index;
    // The limit compares phrases kept, not entries seen, so entries for other platforms do not use
    // it up. Past it, entries are counted without being read, and `full` keeps the warning to one
    // per call.
    if (out.phrases.size() >= kMaxPhraseEntries) {
      if (!full) log::warn(kLogPhraseFile, "Parse phrases {}: 条目超过 {} 条，其余未读", path, kMaxPhraseEntries);
      full = true;
      ++out.skipped;
      continue;
    }
    auto raw = read_entry(element);
    if (!raw) {
      ++out.skipped;
      log::warn(kLogPhraseFile, "Parse phrases {}: 跳过第 {} 条: {}", path, index, raw.error().message);
      continue;
    }
    // An entry for another platform is valid, so it is not added to skipped.
    if (!for_this_platform(raw->platform)) continue;
    out.phrases.push_back({std::move(raw->code), std::move(raw->text), raw->weight, raw->position});
  }
}

// After a syntax error, a file written as [[phrases]] sections is read section by section, so
// that one broken section costs only its own phrase.
void read_sections(std::string_view text, std::string_view path, PhraseFileContents& out) {
  // Each piece runs from one header line to just before the next and can be parsed as a document
  // by itself. Lines before the first header are dropped.
  std::vector<std::string> sections;
  bool in_section = false;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    if (trim(line).starts_with("[[phrases]]")) {
      sections.emplace_back();
      in_section = true;
    }
    if (in_section) {
      sections.back() += line;
      sections.back() += '\n';
    }
    // When the last line has no newline, end equals the text's size, so this steps past it and
    // ends the loop.
    start = end + 1;
  }
  for (size_t i = 0; i < sections.size(); ++i) {
    toml::table doc;
    try {
      doc = parse_toml_document(sections[i]);
    } catch (const toml::parse_error& e) {
      ++out.skipped;
      log::warn(kLogPhraseFile, "Parse phrases {}: 跳过第 {} 条: {}", path, i + 1, e.description());
      continue;
    }
    if (const toml::array* list = doc.get_as<toml::array>("phrases")) read_elements(*list, path, i, out);
  }
}

}  // namespace

PhraseFileContents read_phrase_text(std::string_view text, std::string_view path) {
  PhraseFileContents out;
  toml::table doc;
  try {
    doc = parse_toml_document(text);
  } catch (const toml::parse_error& e) {
    log::warn(kLogPhraseFile, "Parse phrases failed {}: {} (line {}, column {})", path, e.description(), e.source().begin.line,
              e.source().begin.column);
    read_sections(text, path, out);
    return out;
  }
  const toml::node* node = doc.get("phrases");
  // A document without the key is well-formed and simply has no phrases, so nothing is logged.
  if (node == nullptr) return out;
  const toml::array* list = node->as_array();
  if (list == nullptr) {
    log::warn(kLogPhraseFile, "Parse phrases failed {}: `phrases` 应为数组", path);
    return out;
  }
  read_elements(*list, path, 0, out);
  return out;
}

std::vector<store::SystemPhrase> parse_phrase_file(const std::filesystem::path& path) {
  std::error_code ec;
  const uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec) return {};
  const std::string shown = path_to_utf8(path);
  // The size is tested before the read, so an oversized file is not loaded into memory.
  if (size > kMaxPhraseFileBytes) {
    log::warn(kLogPhraseFile, "Parse phrases failed {}: 文件过大（{} 字节，上限 {}）", shown, size, kMaxPhraseFileBytes);
    return {};
  }
  auto text = read_file(path);
  if (!text || !is_valid_utf8(*text)) return {};
  return read_phrase_text(*text, shown).phrases;
}

}  // namespace kavelune::quick
