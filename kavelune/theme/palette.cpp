// kavelune/theme/palette.cpp
#include "kavelune/theme/palette.h"

#include <vector>

#include "kavelune/base/toml.h"
#include "kavelune/base/utf8.h"

namespace kavelune::theme {

namespace {

// The string a palette value stands for in this mode, descending through pairs; none for a
// pair without the side of this mode and for values of other kinds.
const toml::value<std::string>* chosen_text(const toml::node* value, bool dark) {
  while (value != nullptr && value->is_table()) value = value->as_table()->get(dark ? "dark" : "light");
  return value != nullptr ? value->as_string() : nullptr;
}

// Follows references from `start` (a palette value) until a literal, a known colour, a missing
// name or a cycle; `chain` collects the names entered on the way.
std::optional<Rgba> follow(const toml::node& start, const toml::table& colors, bool dark, Palette& palette,
                           VisitingSet& visiting, std::vector<std::string>& chain) {
  const toml::node* value = &start;
  while (true) {
    const auto* text = chosen_text(value, dark);
    if (text == nullptr) return std::nullopt;
    const std::string_view trimmed = trim(text->get());
    const auto name = color_reference_name(trimmed);
    if (!name) return parse_hex_color(trimmed);
    const std::string key(*name);
    if (const auto known = palette.find(key); known != palette.end()) return known->second;
    if (visiting.contains(key)) return std::nullopt;  // a cycle
    visiting.insert(key);
    chain.push_back(key);
    value = colors.get(key);
    if (value == nullptr) return std::nullopt;
  }
}

std::optional<Rgba> settle(std::optional<Rgba> color, std::vector<std::string>& chain, Palette& palette,
                           VisitingSet& visiting) {
  for (const std::string& name : chain) {
    visiting.erase(name);
    if (color) palette.emplace(name, *color);
  }
  return color;
}

}  // namespace

std::optional<Rgba> palette_value_color(const toml::node& value, const toml::table& colors, bool dark,
                                        Palette& palette, VisitingSet& visiting) {
  std::vector<std::string> chain;
  auto color = follow(value, colors, dark, palette, visiting, chain);
  return settle(color, chain, palette, visiting);
}

std::optional<Rgba> resolve_palette_entry(std::string_view name, const toml::table& colors, bool dark,
                                          Palette& palette, VisitingSet& visiting) {
  const std::string key(name);
  if (const auto known = palette.find(key); known != palette.end()) return known->second;
  if (visiting.contains(key)) return std::nullopt;
  const toml::node* value = colors.get(key);
  if (value == nullptr) return std::nullopt;
  std::vector<std::string> chain{key};
  visiting.insert(key);
  auto color = follow(*value, colors, dark, palette, visiting, chain);
  return settle(color, chain, palette, visiting);
}

Palette build_palette(const toml::node* colors, bool dark) {
  Palette palette;
  const toml::table* table = colors != nullptr ? colors->as_table() : nullptr;
  if (table == nullptr) return palette;
  VisitingSet visiting;
  for (const auto& [key, value] : *table) resolve_palette_entry(key.str(), *table, dark, palette, visiting);
  return palette;
}

}  // namespace kavelune::theme
