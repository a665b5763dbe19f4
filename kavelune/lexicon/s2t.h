// kavelune/lexicon/s2t.h: simplified-to-traditional conversion by chained groups of tables,
// each group applied by forward maximum matching; and full-width conversion of ASCII.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kavelune::lexicon {

struct S2tEntry {
  uint32_t key_offset = 0;
  uint32_t value_offset = 0;
  uint16_t key_len = 0;
  uint16_t value_len = 0;
};

// One conversion table: entries sorted by key bytes, keys and values in one pool. An entry whose
// ranges leave the pool never matches.
struct S2tDict {
  std::vector<S2tEntry> entries;
  std::string pool;
  uint16_t max_key_len = 0;

  // Exact lookup; of a key listed twice the later entry counts.
  std::optional<std::string_view> get(std::string_view key) const;
  // The longest key equal to the text's bytes at `position`: (length, value).
  std::optional<std::pair<size_t, std::string_view>> longest_prefix(std::string_view text, size_t position) const;

  std::string_view key_of(const S2tEntry& e) const;
  // None when the range leaves the pool.
  std::optional<std::string_view> value_of(const S2tEntry& e) const;
};

using S2tGroup = std::vector<S2tDict>;

// One pass of a group over the text; a value written out is not matched again by the group.
std::string convert_group(const S2tGroup& group, std::string_view text);

class S2tConverter {
 public:
  // `variant_start` is clamped to the number of groups.
  S2tConverter(std::vector<S2tGroup> groups, std::optional<S2tDict> char_table, size_t variant_start);

  // The whole chain; the input comes back unchanged when the output is not valid UTF-8.
  std::string convert(std::string_view text) const;

  // The text split at every space, each piece converted by the groups from `variant_start` on.
  class Segments {
   public:
    std::optional<std::string> next();

   private:
    friend class S2tConverter;
    Segments(const S2tConverter& converter, std::string_view text) : converter_(&converter), rest_(text) {}
    const S2tConverter* converter_;
    std::string_view rest_;
    bool done_ = false;
  };
  Segments convert_segment(std::string_view text) const { return Segments(*this, text); }

  const std::vector<S2tGroup>& groups() const { return groups_; }
  const std::optional<S2tDict>& char_table() const { return char_table_; }
  size_t variant_start() const { return variant_start_; }

 private:
  std::vector<S2tGroup> groups_;
  std::optional<S2tDict> char_table_;
  size_t variant_start_ = 0;
};

// "!".."~" to U+FF01..U+FF5E, space to U+3000; everything else as it is.
std::string to_full_width(std::string_view text);

}  // namespace kavelune::lexicon
