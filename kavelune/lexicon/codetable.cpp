/*
 * Turns the text of a code table into a map from code to entries sorted by weight. load_codetable
 * reads the bytes and hands them to parse_codetable, which splits off the body at the "..." line,
 * finds the comment marker, settles the column order and then parses the body line by line. The
 * marker must be found before the column order, because both the vote and the line parser need it
 * to tell comments from data. Marker and line offsets count from the start of the body, not of the
 * file. Rejected lines and bad weights are counted on the way and logged after the sort.
 */
#include "kavelune/lexicon/codetable.h"

#include <algorithm>
#include <bit>
#include <limits>

#include "kavelune/base/file.h"
#include "kavelune/base/log.h"
#include "kavelune/base/utf8.h"
#include "kavelune/lexicon/user_store.h"

namespace kavelune::lexicon {
namespace {

// Blank and comment lines use up this sample too, since a line is counted before it is looked at.
constexpr size_t kSampleLines = 200;
// Compared with the votes for both column orders added together.
constexpr size_t kEnoughVotes = 32;

// Removes trailing Unicode white space. Only the last code point is decoded each step, so a
// line is never scanned twice.
std::string_view trim_end(std::string_view s) {
  while (!s.empty()) {
    const auto last = static_cast<unsigned char>(s.back());
    if (last < 0x80) {
      if (!is_unicode_space(last)) break;
      s.remove_suffix(1);
      continue;
    }
    // Steps back over at most three continuation bytes to the lead byte. For E3 80 80 it moves
    // from the last 80 to E3, so the whole character is tested and removed at once.
    size_t start = s.size() - 1;
    while (start > 0 && s.size() - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    const std::u32string tail = decode_utf8(s.substr(start));
    if (tail.size() != 1 || !is_unicode_space(tail[0])) break;
    s.remove_suffix(s.size() - start);
  }
  return s;
}

// Calls `visit(line, start_offset)` for each LF-separated line; a final line without LF counts,
// an empty tail after the last LF does not. Stops when `visit` returns false.
template <typename Visit>
void for_each_line(std::string_view text, Visit&& visit) {
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t lf = text.find('\n', pos);
    const size_t end = lf == std::string_view::npos ? text.size() : lf;
    if (!visit(text.substr(pos, end - pos), pos)) return;
    // Without an LF, end is text.size(), so this lands one past it and ends the loop. "a\nb" gives
    // the visits ("a", 0) and ("b", 2). A CR stays in the line, which is why callers that compare
    // or parse lines remove it.
    pos = end + 1;
  }
}

std::string_view strip_cr(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// The marker line starts exactly at the marker, so <= keeps that line itself a comment; the next
// line is already data. Without a marker, comments are recognised throughout the body.
bool comments_enabled_at(size_t line_start, std::optional<size_t> marker) {
  return !marker || line_start <= *marker;
}

// Only a "#" in the first column counts: the caller trims the end of the line, so " #x" is data.
bool is_comment(std::string_view trimmed, bool comments_enabled) {
  return comments_enabled && !trimmed.empty() && trimmed.front() == '#';
}

// Keeps empty fields, so that an index into the result is always a column number: "a\t\tb" gives
// "a", "", "b". The result has at least one field, even for an empty line.
std::vector<std::string_view> split_tabs(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t pos = 0;
  while (true) {
    const size_t tab = line.find('\t', pos);
    if (tab == std::string_view::npos) {
      fields.push_back(line.substr(pos));
      return fields;
    }
    fields.push_back(line.substr(pos, tab - pos));
    pos = tab + 1;
  }
}

// Upper-case letters and non-ASCII bytes disqualify a field, so a line such as "AB\tCD" has no
// code-like field and casts no vote.
bool code_like(std::string_view field) {
  if (field.empty()) return false;
  return std::all_of(field.begin(), field.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' || c == '\'' || c == '-' || c == '/' ||
           c == ';';
  });
}

std::string lower(std::string_view s) {
  // Pure ASCII is lowered here byte by byte; a single byte above 0x7F sends the whole string to
  // to_lower, because letters such as "Ä" take several bytes.
  if (std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    std::string out(s);
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
  }
  return to_lower(s);
}

// A decimal i32 with an optional sign and nothing else.
std::optional<int32_t> parse_weight(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  // Catches a lone sign as well as an empty field.
  if (s.empty()) return std::nullopt;
  int64_t value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    // Lets 2147483648 through for now, since with a minus sign it is the smallest int32. Stopping
    // here on anything larger also keeps value from overflowing on a long run of digits.
    if (value > int64_t{std::numeric_limits<int32_t>::max()} + 1) return std::nullopt;
  }
  if (negative) value = -value;
  // Rejects +2147483648, which the loop let pass.
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) return std::nullopt;
  return static_cast<int32_t>(value);
}

// The part of a header line before its first "#".
std::string_view before_comment(std::string_view line) { return line.substr(0, line.find('#')); }

// An indented line belongs to some other key, so it can't declare anything here. An empty line
// passes, but then fails the key comparison in key_value.
bool is_key_line(std::string_view pre_comment) {
  return pre_comment.empty() || (pre_comment.front() != ' ' && pre_comment.front() != '\t');
}

// The key is passed with its colon. None means the line is not this key; an empty value means the
// key stands alone, as in "columns:" before a block list. For "sort: by_weight # x" the value is
// "by_weight".
std::optional<std::string_view> key_value(std::string_view line, std::string_view key) {
  const std::string_view pre = before_comment(line);
  if (!is_key_line(pre)) return std::nullopt;
  const std::string_view trimmed = trim(pre);
  if (!trimmed.starts_with(key)) return std::nullopt;
  return trim(trimmed.substr(key.size()));
}

void warn_about_sort(std::string_view header, std::string_view path) {
  for_each_line(header, [&](std::string_view line, size_t) {
    const auto value = key_value(line, "sort:");
    // A sort key without a value is passed over and the search goes on; the first one with a value
    // is reported and ends it.
    if (!value || value->empty()) return true;
    log::warn(kCodetableLogTarget,
              "词库 {} 声明了 `sort: {}`，本输入法**不解析此键**（librime 用它决定库内同码条目的排列，我们没有对应实现）。"
              "词库顺序请改用方案 .schema.toml 的 `[[dictionaries]]` 配置：`base_order` 定库间硬分档，`default_weight` "
              "抹平整库权重使其退化为文件顺序（等价于 rime 的 `sort: original`），`[engine.codetable].base_sort` "
              "定全局排序维度。",
              path, *value);
    return false;
  });
}

// The names of a "columns:" declaration, or none when the header has none.
std::optional<std::vector<std::string>> declared_columns(std::string_view header) {
  std::optional<std::vector<std::string>> names;
  bool in_block = false;
  for_each_line(header, [&](std::string_view line, size_t) {
    if (in_block) {
      const std::string_view item = trim(before_comment(line));
      // Blank and comment-only lines don't end the block; the first other line without a leading
      // "-" does.
      if (item.empty()) return true;
      if (item.front() != '-') return false;
      names->emplace_back(trim(item.substr(1)));
      return true;
    }
    const auto value = key_value(line, "columns:");
    if (!value) return true;
    // Set before any item is read, so a declaration without items returns an empty list rather
    // than none. The caller then reports the missing text column instead of falling back to a
    // vote.
    names.emplace();
    // The length test also guards front() and back() against an empty value, which is the block
    // form.
    if (value->size() >= 2 && value->front() == '[' && value->back() == ']') {
      std::string_view inner = value->substr(1, value->size() - 2);
      while (true) {
        const size_t comma = inner.find(',');
        // With no comma left, comma is npos and substr takes the rest, so the last item is added
        // before the loop breaks.
        const std::string_view item = trim(inner.substr(0, comma));
        if (!item.empty()) names->emplace_back(item);
        if (comma == std::string_view::npos) break;
        inner.remove_prefix(comma + 1);
      }
      return false;
    }
    in_block = true;
    return true;
  });
  return names;
}

// A name listed twice resolves to its first position.
std::optional<size_t> position_of(const std::vector<std::string>& names, std::string_view name) {
  const auto it = std::find(names.begin(), names.end(), name);
  if (it == names.end()) return std::nullopt;
  return static_cast<size_t>(it - names.begin());
}

}  // namespace

std::optional<size_t> find_body_start(std::string_view text) {
  std::optional<size_t> start;
  for_each_line(text, [&](std::string_view line, size_t offset) {
    if (strip_cr(line) != "...") return true;
    // Adds the length of the line with its CR, so CR LF files land on the right byte. The min
    // covers a last line without LF: "a\n..." would give 6 but has only 5 bytes.
    start = std::min(offset + line.size() + 1, text.size());
    return false;
  });
  return start;
}

std::optional<size_t> find_no_comment_marker(std::string_view body) {
  constexpr std::string_view kMarker = "# no comment";
  size_t pos = 0;
  while ((pos = body.find(kMarker, pos)) != std::string_view::npos) {
    if (pos == 0 || body[pos - 1] == '\n') {
      const size_t lf = body.find('\n', pos);
      const size_t end = lf == std::string_view::npos ? body.size() : lf;
      // The rest of the line may hold nothing but white space, a CR included; "# no comments"
      // leaves an "s" and is refused.
      if (trim_end(body.substr(pos + kMarker.size(), end - pos - kMarker.size())).empty()) return pos;
    }
    pos += 1;
  }
  return std::nullopt;
}

bool detect_spaced_codes(std::string_view body, size_t text_index, size_t code_index, std::optional<size_t> marker) {
  // With the text first, spaces in the code column are taken as syllable breaks without sampling.
  // With the code first, one sampled code holding a space decides it for the whole file.
  if (text_index < code_index) return true;
  bool spaced = false;
  size_t seen = 0;
  for_each_line(body, [&](std::string_view line, size_t offset) {
    if (seen++ >= kSampleLines) return false;
    const std::string_view trimmed = trim_end(line);
    if (trimmed.empty() || is_comment(trimmed, comments_enabled_at(offset, marker))) return true;
    const auto fields = split_tabs(trimmed);
    if (fields.size() < text_index + 1) return true;
    if (code_index < fields.size() && fields[code_index].find(' ') != std::string_view::npos) {
      spaced = true;
      return false;
    }
    return true;
  });
  return spaced;
}

std::optional<ColumnOrder> detect_column_order(std::string_view text, std::string_view body, std::string_view path,
                                               std::optional<size_t> marker) {
  // The header is what remains in front of the body, so body must be the tail of text. With an
  // empty body the header is the entire text.
  const std::string_view header = text.substr(0, text.size() - std::min(body.size(), text.size()));
  warn_about_sort(header, path);

  // A declaration settles the order alone: no vote is taken, and a missing text or code column
  // skips the file rather than being guessed.
  if (const auto names = declared_columns(header)) {
    const auto text_at = position_of(*names, "text");
    if (!text_at) {
      log::error(kCodetableLogTarget, "词库 {} 的 columns: 声明中没有 text 列，整库跳过（Rime 同样丢弃此类文件）。", path);
      return std::nullopt;
    }
    const auto code_at = position_of(*names, "code");
    if (!code_at) {
      log::error(kCodetableLogTarget,
                 "词库 {} 的 columns: 声明中没有 code 列，整库跳过。这在 Rime 里是「自动编码」词库（由 encoder.rules "
                 "从构成字反推编码），本输入法尚未支持；若该库本就有编码列，请把它加进 columns: 声明。",
                 path);
      return std::nullopt;
    }
    return ColumnOrder{.weight = position_of(*names, "weight"),
                       .text = *text_at,
                       .code = *code_at,
                       .spaced_codes = detect_spaced_codes(body, *text_at, *code_at, marker)};
  }

  size_t text_first = 0;
  size_t code_first = 0;
  size_t seen = 0;
  for_each_line(body, [&](std::string_view line, size_t offset) {
    if (seen++ >= kSampleLines || text_first + code_first >= kEnoughVotes) return false;
    const std::string_view trimmed = trim_end(line);
    if (trimmed.empty() || is_comment(trimmed, comments_enabled_at(offset, marker))) return true;
    const auto fields = split_tabs(trimmed);
    if (fields.size() < 2) return true;
    const bool first = code_like(fields[0]);
    const bool second = code_like(fields[1]);
    // A vote needs exactly one code-like field among the first two. "a\tab" could be read either
    // way and counts for neither order.
    if (first && !second) ++code_first;
    if (!first && second) ++text_first;
    return true;
  });

  // Strictly more votes are needed for code first, so a tie or a body without votes gives text
  // first. Either way the weight is assumed in the third column.
  const bool code_wins = code_first > text_first;
  const ColumnOrder order = code_wins ? ColumnOrder{.weight = 2, .text = 1, .code = 0,
                                                    .spaced_codes = detect_spaced_codes(body, 1, 0, marker)}
                                      : ColumnOrder{.weight = 2, .text = 0, .code = 1, .spaced_codes = true};
  const std::string_view a = code_wins ? "code" : "text";
  const std::string_view b = code_wins ? "text" : "code";
  log::warn(kCodetableLogTarget,
            "词库 {} 未声明 columns:，{}判定列序为 {}\\t{}\\tweight（取样前 {} 行：{} 票 text 优先 / {} 票 code 优先）。"
            "探测是启发式的，纯 ASCII 词条（如 @、$CC(...)）可能判错；建议在 YAML 头部显式声明，两种写法均可：单行 "
            "`columns: [{}, {}, weight]`，或换行后逐项 `  - {}` / `  - {}` / `  - weight`。",
            path, text_first + code_first > 0 ? "依据正文投票" : "无一行给出有效判据，直接采用默认列序", a, b,
            kSampleLines, text_first, code_first, a, b, a, b);
  return order;
}

std::optional<CodeTableLine> parse_codetable_line(std::string_view line, bool comments_enabled, bool lowercase_codes,
                                                  const ColumnOrder& order, CodeTableParseStats& stats) {
  // Trailing TABs go as well, so a line with a text and then nothing but a TAB has one field and
  // counts as too short, not as having an empty code.
  const std::string_view trimmed = trim_end(line);
  if (trimmed.empty() || is_comment(trimmed, comments_enabled)) return std::nullopt;
  const auto fields = split_tabs(trimmed);
  // The weight column is not required here; a line without it gets weight 0.
  if (fields.size() < std::max(order.text, order.code) + 1) {
    ++stats.too_few_columns;
    return std::nullopt;
  }
  const std::string_view code_field = fields[order.code];
  const std::string_view text_field = fields[order.text];
  if (code_field.empty() || text_field.empty()) {
    ++stats.empty_text_or_code;
    return std::nullopt;
  }

  CodeTableLine out;
  // Spaces stay part of the code in this case, and the mask stays 0 with no abbreviation.
  if (!order.spaced_codes) {
    out.code = std::string(code_field);
  } else {
    std::string abbreviation;
    size_t parts = 0;
    bool mask_overflow = false;
    size_t pos = 0;
    while (pos < code_field.size()) {
      const size_t space = code_field.find(' ', pos);
      const size_t end = space == std::string_view::npos ? code_field.size() : space;
      // Skips the empty parts that leading or doubled spaces produce.
      if (end > pos) {
        const std::string_view part = code_field.substr(pos, end - pos);
        if (out.code.size() >= 64) {
          mask_overflow = true;
        } else {
          // Marks the byte where a syllable starts in the joined code. For "ni hao" the parts
          // start at 0 and 2, giving mask 0b101, code "nihao" and abbreviation "nh".
          out.syllable_mask |= uint64_t{1} << out.code.size();
        }
        // The first character of the part, whole even when it is not ASCII.
        size_t first = 1;
        while (first < part.size() && (static_cast<unsigned char>(part[first]) & 0xC0) == 0x80) ++first;
        abbreviation.append(part.substr(0, first));
        out.code.append(part);
        ++parts;
      }
      pos = end + 1;
    }
    // Shifting a 64-bit value by 64 or more is undefined, so later starts can't be marked. The
    // mask is dropped whole, since a partial one would pass for complete; code and abbreviation
    // are still built in full.
    if (mask_overflow) out.syllable_mask = 0;
    if (parts >= 2) out.abbreviation = std::move(abbreviation);
  }
  if (lowercase_codes) {
    out.code = lower(out.code);
    if (out.abbreviation) out.abbreviation = lower(*out.abbreviation);
  }

  // An absent or empty weight is normal and not counted as bad. One that fails to parse is
  // counted, but the entry is kept with weight 0.
  if (order.weight && *order.weight < fields.size() && !fields[*order.weight].empty()) {
    if (const auto weight = parse_weight(fields[*order.weight])) {
      out.weight = *weight;
      if (*weight > 0) {
        ++stats.positive_weights;
        stats.max_weight = std::max(stats.max_weight, *weight);
      }
      // A weight over the limit is also positive, so this count can't exceed positive_weights and
      // the reported share stays within 100%.
      if (*weight > kWeightLimit) ++stats.weights_over_limit;
    } else {
      ++stats.bad_weight;
    }
  }
  // Unescaped only after the split, so a character produced by an escape can't be mistaken for a
  // column or line break.
  out.text = unescape_field(text_field);
  return out;
}

void log_codetable_summary(const CodeTableParseStats& stats, std::string_view path) {
  if (stats.weights_over_limit > 0) {
    const double share =
        static_cast<double>(stats.weights_over_limit) * 100.0 / static_cast<double>(std::max<uint64_t>(stats.positive_weights, 1));
    // A note only, asking nothing: whether the scheme normalises these weights is known where
    // the dictionary is used, and that is where a scheme without a [weight_spec] is warned about
    // (the shipped schemes have one).
    log::info(kCodetableLogTarget,
              "词库 {} 的权重超出约定值域 0~{}：{} / {} 个正权重越界（{:.1f}%），最大权重 {}。与短语（权重上限 {}）"
              "同场排序时由方案的 [weight_spec] 归一化；方案未配时，使用处另有提示。",
              path, kWeightLimit, stats.weights_over_limit, stats.positive_weights, share, stats.max_weight,
              kWeightLimit);
  }
  if (stats.too_few_columns > 0 || stats.empty_text_or_code > 0 || stats.bad_weight > 0) {
    log::warn(kCodetableLogTarget,
              "词库 {} 解析期跳过/降级统计：列数不足 {} 行、text或code为空 {} 行、权重无法解析 {} 处（按 0 计）。", path,
              stats.too_few_columns, stats.empty_text_or_code, stats.bad_weight);
  }
}

Result<ParsedCodeTable> load_codetable(const std::filesystem::path& path, bool lowercase_codes) {
  Result<std::string> contents = read_file(path);
  if (!contents) return fail(contents.error());
  return parse_codetable(*contents, path_to_utf8(path), lowercase_codes);
}

Result<ParsedCodeTable> parse_codetable(std::string_view text, std::string_view shown, bool lowercase_codes) {
  // Checked before anything else, because the steps below decode characters and assume well-formed
  // sequences.
  if (!is_valid_utf8(text)) return fail("cannot read {}: not valid UTF-8", shown);

  const std::optional<size_t> body_start = find_body_start(text);
  if (!body_start) {
    log::warn(kCodetableLogTarget, "词库 {} 缺少 YAML 正文分隔行 `...`，按零条目处理（文件可能被截断或损坏）。", shown);
  }
  const std::string_view body = body_start ? text.substr(*body_start) : std::string_view();
  const std::optional<size_t> marker = find_no_comment_marker(body);
  const std::optional<ColumnOrder> order = detect_column_order(text, body, shown, marker);
  // A skipped file is a success with an empty table, so callers can't tell it from an empty
  // dictionary except by the log.
  if (!order) return ParsedCodeTable{};

  ParsedCodeTable table;
  CodeTableParseStats stats;
  uint32_t next_order = 0;
  for_each_line(body, [&](std::string_view line, size_t offset) {
    // The offset passed on is the one within the body, matching the marker.
    auto parsed = parse_codetable_line(strip_cr(line), comments_enabled_at(offset, marker), lowercase_codes, *order,
                                       stats);
    if (!parsed) return true;
    auto it = table.codes.find(parsed->code);
    if (it == table.codes.end()) it = table.codes.emplace(std::move(parsed->code), std::vector<CodeTableEntry>{}).first;
    it->second.push_back(CodeTableEntry{std::move(parsed->text), parsed->syllable_mask, parsed->weight, next_order});
    // Advances for accepted lines only, so order has no gaps from comments or rejected lines.
    ++next_order;
    ++table.entry_count;
    return true;
  });

  // Entries arrive in file order, so a stable sort by weight alone keeps order ascending.
  const auto heavier = [](const CodeTableEntry& a, const CodeTableEntry& b) { return a.weight > b.weight; };
  for (auto& [code, entries] : table.codes) {
    if (entries.size() <= 20) {
      for (size_t i = 1; i < entries.size(); ++i) {
        // The strict comparison stops at an equal weight, which keeps this insertion sort stable:
        // weights 1, 5, 1 with orders 0, 1, 2 end up as orders 1, 0, 2. Both branches must give
        // the same result.
        for (size_t j = i; j > 0 && heavier(entries[j], entries[j - 1]); --j) std::swap(entries[j], entries[j - 1]);
      }
    } else {
      std::stable_sort(entries.begin(), entries.end(), heavier);
    }
  }
  log::info(kCodetableLogTarget, "Loaded codetable: {} ({} keys, {} entries)", shown, table.codes.size(),
            table.entry_count);
  log_codetable_summary(stats, shown);
  return table;
}

}  // namespace kavelune::lexicon
