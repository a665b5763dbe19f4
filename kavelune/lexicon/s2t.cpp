#include "kavelune/lexicon/s2t.h"

#include <algorithm>

#include "kavelune/base/utf8.h"

namespace kavelune::lexicon {

std::string_view S2tDict::key_of(const S2tEntry& e) const {
  if (e.key_offset > pool.size() || e.key_len > pool.size() - e.key_offset) return {};
  return std::string_view(pool).substr(e.key_offset, e.key_len);
}

std::optional<std::string_view> S2tDict::value_of(const S2tEntry& e) const {
  if (e.value_offset > pool.size() || e.value_len > pool.size() - e.value_offset) return std::nullopt;
  return std::string_view(pool).substr(e.value_offset, e.value_len);
}

std::optional<std::string_view> S2tDict::get(std::string_view key) const {
  // The last entry whose key is not greater than the probe. A key outside the pool reads as
  // empty; such an entry is refused below, so it can only misplace the search, never match.
  const auto it = std::upper_bound(entries.begin(), entries.end(), key,
                                   [&](std::string_view probe, const S2tEntry& e) { return probe < key_of(e); });
  if (it == entries.begin()) return std::nullopt;
  const S2tEntry& e = *(it - 1);
  if (e.key_offset > pool.size() || e.key_len > pool.size() - e.key_offset || key_of(e) != key) return std::nullopt;
  return value_of(e);
}

std::optional<std::pair<size_t, std::string_view>> S2tDict::longest_prefix(std::string_view text,
                                                                           size_t position) const {
  if (max_key_len == 0 || entries.empty() || position >= text.size()) return std::nullopt;
  const size_t longest = std::min<size_t>(text.size() - position, max_key_len);
  // Narrows the sorted entries one byte at a time to those whose keys begin with the text so
  // far, instead of a full search per length: the same longest key, found in a few steps where
  // real text leaves the table after two or three characters.
  auto lo = entries.begin();
  auto hi = entries.end();
  std::optional<std::pair<size_t, std::string_view>> best;
  for (size_t length = 1; length <= longest; ++length) {
    const auto c = static_cast<uint8_t>(text[position + length - 1]);
    // Within [lo, hi) every key shares the first length - 1 bytes; the one that ends there
    // sorts first, the rest by their next byte.
    const auto byte_at = [&](const S2tEntry& e) -> int {
      const std::string_view key = key_of(e);
      return key.size() < length ? -1 : static_cast<uint8_t>(key[length - 1]);
    };
    lo = std::partition_point(lo, hi, [&](const S2tEntry& e) { return byte_at(e) < c; });
    hi = std::partition_point(lo, hi, [&](const S2tEntry& e) { return byte_at(e) == c; });
    if (lo == hi) break;
    // Keys equal to the text so far come first; of several, the later counts.
    auto exact = lo;
    while (exact != hi && key_of(*exact).size() == length) ++exact;
    if (exact != lo) {
      if (const auto value = value_of(*(exact - 1))) best = std::pair{length, *value};
    }
  }
  return best;
}

std::string convert_group(const S2tGroup& group, std::string_view text) {
  if (group.empty() || text.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  size_t position = 0;
  while (position < text.size()) {
    std::optional<std::pair<size_t, std::string_view>> best;
    for (const S2tDict& dict : group) {
      const auto match = dict.longest_prefix(text, position);
      if (match && (!best || match->first > best->first)) best = match;
    }
    if (best) {
      out.append(best->second);
      position += best->first;
      continue;
    }
    const auto lead = static_cast<uint8_t>(text[position]);
    const size_t width = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    const size_t copied = std::min(width, text.size() - position);
    out.append(text.substr(position, copied));
    position += copied;
  }
  return out;
}

S2tConverter::S2tConverter(std::vector<S2tGroup> groups, std::optional<S2tDict> char_table, size_t variant_start)
    : groups_(std::move(groups)), char_table_(std::move(char_table)), variant_start_(std::min(variant_start, groups_.size())) {}

std::string S2tConverter::convert(std::string_view text) const {
  if (text.empty()) return {};
  std::string current(text);
  for (const S2tGroup& group : groups_) current = convert_group(group, current);
  if (!is_valid_utf8(current)) return std::string(text);
  return current;
}

std::optional<std::string> S2tConverter::Segments::next() {
  if (done_) return std::nullopt;
  const size_t space = rest_.find(' ');
  const std::string_view piece = rest_.substr(0, space);
  if (space == std::string_view::npos) {
    done_ = true;
  } else {
    rest_.remove_prefix(space + 1);
  }
  std::string current(piece);
  for (size_t g = converter_->variant_start_; g < converter_->groups_.size(); ++g) {
    current = convert_group(converter_->groups_[g], current);
  }
  if (!is_valid_utf8(current)) return std::string(piece);
  return current;
}

std::string to_full_width(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 3);
  for (const char ch : text) {
    const auto c = static_cast<uint8_t>(ch);
    if (c >= 0x21 && c <= 0x7E) {
      append_utf8(out, static_cast<char32_t>(c) + 0xFEE0);
    } else if (c == 0x20) {
      append_utf8(out, U'\u3000');
    } else {
      out.push_back(ch);  // bytes of other characters pass through as they are
    }
  }
  return out;
}

}  // namespace kavelune::lexicon
