#include "kavelune/lexicon/reverse_lookup.h"

#include <algorithm>
#include <charconv>

#include "kavelune/base/file.h"
#include "kavelune/base/log.h"
#include "kavelune/base/utf8.h"

namespace kavelune::lexicon {
namespace {

template <typename F>
void for_each_line_reverse_lookup(std::string_view text, F&& f) {
  size_t start = 0;
  while (start < text.size()) {
    const size_t nl = std::min(text.find('\n', start), text.size());
    std::string_view line = text.substr(start, nl - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    f(line);
    start = nl + 1;
  }
}

std::optional<char32_t> parse_code_point(std::string_view key) {
  if (key.starts_with("U+") || key.starts_with("u+")) key.remove_prefix(2);
  if (key.starts_with('+')) key.remove_prefix(1);
  if (key.empty() || key.size() > 8) return std::nullopt;
  uint32_t value = 0;
  const auto [ptr, ec] = std::from_chars(key.data(), key.data() + key.size(), value, 16);
  if (ec != std::errc{} || ptr != key.data() + key.size()) return std::nullopt;
  if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
  return static_cast<char32_t>(value);
}

char32_t base_letter(char32_t c) {
  switch (c) {
    case U'à': case U'á': case U'ā': case U'ǎ': return U'a';
    case U'è': case U'é': case U'ē': case U'ě': return U'e';
    case U'ì': case U'í': case U'ī': case U'ǐ': return U'i';
    case U'ò': case U'ó': case U'ō': case U'ǒ': return U'o';
    case U'ù': case U'ú': case U'ū': case U'ǔ': return U'u';
    case U'ü': case U'ǖ': case U'ǘ': case U'ǚ': case U'ǜ': return U'v';
    default: return c;
  }
}

// The one character of `text`, when it is exactly one well-formed character.
std::optional<char32_t> single_character(std::string_view text) {
  if (text.empty() || !is_valid_utf8(text)) return std::nullopt;
  const std::u32string cps = decode_utf8(text);
  if (cps.size() != 1) return std::nullopt;
  return cps[0];
}

}  // namespace

PinyinMap PinyinMap::parse(std::string_view text) {
  struct Record {
    char32_t code_point;
    std::vector<std::string> readings;
  };
  std::vector<Record> records;
  for_each_line_reverse_lookup(text, [&](std::string_view raw) {
    std::string_view line = trim(raw);
    line = trim(line.substr(0, line.find('#')));
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) return;
    const auto cp = parse_code_point(trim(line.substr(0, colon)));
    if (!cp) return;
    Record r{*cp, {}};
    std::string_view rest = line.substr(colon + 1);
    while (true) {
      const size_t comma = rest.find(',');
      if (const auto piece = trim(rest.substr(0, comma)); !piece.empty()) r.readings.emplace_back(piece);
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
    if (!r.readings.empty()) records.push_back(std::move(r));
  });
  std::stable_sort(records.begin(), records.end(), [](const auto& a, const auto& b) { return a.code_point < b.code_point; });
  PinyinMap map;
  map.characters_.reserve(records.size());
  for (const Record& r : records) {
    for (const std::string& reading : r.readings) {
      map.pool_ += reading;
      map.reading_ends_.push_back(static_cast<uint32_t>(map.pool_.size()));
    }
    map.characters_.push_back({static_cast<uint32_t>(r.code_point), static_cast<uint32_t>(map.reading_ends_.size())});
  }
  return map;
}

PinyinMap PinyinMap::load(const std::filesystem::path& path) {
  const auto text = read_file(path);
  if (!text) return {};
  return parse(*text);
}

std::vector<std::string_view> PinyinMap::readings_of(char32_t character) const {
  const auto it = std::upper_bound(characters_.begin(), characters_.end(), static_cast<uint32_t>(character),
                                   [](uint32_t cp, const Character& c) { return cp < c.code_point; });
  if (it == characters_.begin() || (it - 1)->code_point != static_cast<uint32_t>(character)) return {};
  const uint32_t begin = it - 1 == characters_.begin() ? 0 : (it - 2)->end;
  std::vector<std::string_view> out;
  for (uint32_t i = begin; i < (it - 1)->end; ++i) out.push_back(reading_at(i));
  return out;
}

std::string_view PinyinMap::reading_at(uint32_t index) const {
  if (index >= reading_ends_.size()) return {};
  const uint32_t begin = index == 0 ? 0 : reading_ends_[index - 1];
  return std::string_view(pool_).substr(begin, reading_ends_[index] - begin);
}

std::string strip_tone_marks(std::string_view reading) {
  std::u32string cps = decode_utf8(reading);
  for (char32_t& c : cps) c = base_letter(c);
  return to_lower(encode_utf8(cps));
}

std::string pinyin_of_text(const PinyinMap& map, std::string_view text) {
  std::string out;
  for (const char32_t c : decode_utf8(text)) {
    const auto readings = map.readings_of(c);
    if (readings.empty()) continue;
    const std::string plain = strip_tone_marks(readings.front());
    if (plain.empty()) continue;
    if (!out.empty()) out += ' ';
    out += plain;
  }
  return out;
}

std::string pinyin_readings_of_text(const PinyinMap& map, std::string_view text,
                                    std::optional<std::span<const std::string>> syllables) {
  const std::u32string chars = decode_utf8(text);
  if (syllables && syllables->size() != chars.size()) syllables.reset();
  std::string out;
  for (size_t i = 0; i < chars.size(); ++i) {
    const auto readings = map.readings_of(chars[i]);
    if (readings.empty()) continue;
    std::optional<std::string_view> chosen;
    if (!syllables) {
      chosen = readings.front();
    } else {
      const std::string want = strip_tone_marks((*syllables)[i]);
      for (const auto r : readings) {
        if (strip_tone_marks(r) == want) {
          chosen = r;
          break;
        }
      }
    }
    if (!chosen) continue;
    if (!out.empty()) out += ' ';
    out += *chosen;
  }
  return out;
}

std::optional<ChaiziEntry> ChaiziDb::get(char32_t character) const {
  const auto it = std::upper_bound(entries_.begin(), entries_.end(), static_cast<uint32_t>(character),
                                   [](uint32_t cp, const Entry& e) { return cp < e.code_point; });
  if (it == entries_.begin() || (it - 1)->code_point != static_cast<uint32_t>(character)) return std::nullopt;
  const uint32_t begin = it - 1 == entries_.begin() ? 0 : (it - 2)->code_end;
  const std::string_view pool = pool_;
  return ChaiziEntry{pool.substr(begin, (it - 1)->components_end - begin),
                     pool.substr((it - 1)->components_end, (it - 1)->code_end - (it - 1)->components_end)};
}

void ChaiziDb::clear() {
  entries_.clear();
  pool_.clear();
}

void parse_chaizi_db(ChaiziDb& table, std::string_view text) {
  struct Line {
    char32_t cp;
    std::string_view components, code;
  };
  std::vector<Line> lines;
  for_each_line_reverse_lookup(text, [&](std::string_view raw) {
    std::string_view line = raw;
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.remove_suffix(1);
    if (line.empty() || line.front() == '#') return;
    std::string_view fields[3];
    for (auto& field : fields) {
      const size_t tab = line.find('\t');
      field = line.substr(0, tab);
      line = tab == std::string_view::npos ? std::string_view{} : line.substr(tab + 1);
      if (tab == std::string_view::npos) break;
    }
    const auto cp = single_character(fields[0]);
    const std::string_view components = trim(fields[1]);
    const std::string_view code = trim(fields[2]);
    if (!cp || (components.empty() && code.empty())) return;
    lines.push_back({*cp, components, code});
  });
  std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.cp < b.cp; });
  table.clear();
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i + 1 < lines.size() && lines[i + 1].cp == lines[i].cp) continue;  // the last line of a character wins
    table.pool_ += lines[i].components;
    const auto components_end = static_cast<uint32_t>(table.pool_.size());
    table.pool_ += lines[i].code;
    table.entries_.push_back({static_cast<uint32_t>(lines[i].cp), components_end, static_cast<uint32_t>(table.pool_.size())});
  }
}

void load_chaizi_db(ChaiziDb& table, const std::filesystem::path& path) {
  const auto text = read_file(path);
  if (!text) {
    log::warn(kReverseLogTarget, "读取拆字库失败 {}: {}", path_to_utf8(path), text.error().message);
    return;
  }
  parse_chaizi_db(table, *text);
  log::info(kReverseLogTarget, "拆字库加载完成 {}: {} 字", path_to_utf8(path), table.size());
}

std::string chaizi_of_text(const ChaiziDb& table, std::string_view text, std::string_view separator) {
  std::string out;
  bool first = true;
  for (const char32_t c : decode_utf8(text)) {
    const auto entry = table.get(c);
    if (!entry || entry->components.empty()) continue;
    if (!first) out += separator;
    first = false;
    out += entry->components;
  }
  return out;
}

std::string chaizi_of_char(const ChaiziDb& table, std::string_view text) {
  const auto cp = single_character(text);
  if (!cp) return {};
  const auto entry = table.get(*cp);
  return entry ? std::string(entry->code) : std::string();
}

}  // namespace kavelune::lexicon
