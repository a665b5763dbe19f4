// kavelune/theme/theme_normalize.cpp
#include "kavelune/theme/theme_normalize.h"

#include <array>
#include <span>
#include <string>
#include <vector>

#include "kavelune/base/toml.h"

namespace kavelune::theme {

namespace {

// The keys that stay at the root. Any other root key, known or not, is moved under `views`, so a
// new document section has to be added here or it will be treated as a view.
constexpr std::array<std::string_view, 6> kDocumentKeys = {"meta",   "base",     "views",
                                                           "colors", "behavior", "resources"};
// Slots shaped as one plain view node. `menu` and `toolbar` are missing because they hold several
// nodes and have their own functions.
constexpr std::array<std::string_view, 13> kNodeSlots = {
    "text",    "candidate_list", "footer_bar", "accent_bar", "item",  "window", "preedit_bar",
    "tooltip", "comment",        "toast",      "index",      "status", "mode_label"};

bool is_one_of(std::string_view key, std::span<const std::string_view> keys) {
  for (std::string_view k : keys) {
    if (k == key) return true;
  }
  return false;
}

// Moves the value under `key` out of `table` into a one-element holder and erases the key.
toml::array take(toml::table& table, std::string_view key) {
  // toml::node is abstract and cannot be held by value, so a one-element array carries it. An
  // empty holder means the key was absent.
  toml::array holder;
  if (toml::node* value = table.get(key)) {
    // The move has to come before the erase, which destroys the node `value` points to.
    holder.push_back(std::move(*value));
    table.erase(key);
  }
  return holder;
}

void normalize_toolbar(toml::table& toolbar) {
  normalize_fill(toolbar, "background");
  if (toml::node* grip = toolbar.get("grip")) normalize_view_node(*grip);
  if (toml::table* button = toolbar.get_as<toml::table>("button")) {
    normalize_fill(*button, "background");
    // Gathers the two language states under `mode`: `button.chinese.color` becomes
    // `button.mode.chinese.color`. A state that is absent gets no entry.
    toml::array chinese = take(*button, "chinese");
    toml::array english = take(*button, "english");
    if (!chinese.empty() || !english.empty()) {
      toml::table mode;
      if (!chinese.empty()) {
        normalize_view_node(*chinese.get(0));
        mode.insert_or_assign("chinese", std::move(*chinese.get(0)));
      }
      if (!english.empty()) {
        normalize_view_node(*english.get(0));
        mode.insert_or_assign("english", std::move(*english.get(0)));
      }
      // Replaces a `mode` already written there; with neither state present an existing `mode` is
      // left alone.
      button->insert_or_assign("mode", std::move(mode));
    }
  }
  // A value that is not a table is skipped here and stays for the typed reading to judge.
  if (toml::table* settings = toolbar.get_as<toml::table>("settings")) {
    for (std::string_view key : {"background", "icon", "hole"}) normalize_fill(*settings, key);
  }
}

void normalize_menu(toml::table& menu) {
  for (std::string_view key : {"root", "item", "separator"}) {
    if (toml::node* node = menu.get(key)) normalize_view_node(*node);
  }
}

}  // namespace

// A value of another type under `key` is replaced by an empty table, so a caller that needs the
// old value has to convert or take it first. The reference lasts only until the entry is replaced
// or erased.
toml::table& ensure_table_entry(toml::table& table, std::string_view key) {
  if (toml::table* existing = table.get_as<toml::table>(key)) return *existing;
  table.insert_or_assign(key, toml::table{});
  return *table.get_as<toml::table>(key);
}

// Spreads the short forms over four named edges. One number or string goes to all four; an array
// of two is vertical then horizontal, so [4, 8] gives top 4, right 8, bottom 4, left 8; an array
// of four runs clockwise from the top.
void normalize_edges(toml::table& parent, std::string_view key) {
  toml::node* value = parent.get(key);
  if (value == nullptr) return;
  toml::table edges;
  if (value->is_string() || value->is_integer() || value->is_floating_point()) {
    for (std::string_view edge : {"top", "right", "bottom", "left"}) edges.insert_or_assign(edge, *value);
  } else if (const toml::array* array = value->as_array(); array && array->size() == 2) {
    edges.insert_or_assign("top", *array->get(0));
    edges.insert_or_assign("right", *array->get(1));
    edges.insert_or_assign("bottom", *array->get(0));
    edges.insert_or_assign("left", *array->get(1));
  } else if (array && array->size() == 4) {
    edges.insert_or_assign("top", *array->get(0));
    edges.insert_or_assign("right", *array->get(1));
    edges.insert_or_assign("bottom", *array->get(2));
    edges.insert_or_assign("left", *array->get(3));
  } else {
    // A table, or an array of another length, stays as written.
    return;
  }
  // Has to be the last step, since it destroys the node that `value` and `array` point to.
  parent.insert_or_assign(key, std::move(edges));
}

void normalize_image(toml::node& node) {
  if (toml::table* image = node.as_table()) normalize_edges(*image, "slice");
}

// Brings the two short forms of a fill to the long one: '#fff' becomes { color = '#fff' }, and {
// light, dark } becomes { color = { light, dark } }.
void normalize_fill(toml::table& parent, std::string_view key) {
  toml::node* value = parent.get(key);
  if (value == nullptr) return;
  if (value->is_string()) {
    toml::table fill;
    fill.insert_or_assign("color", std::move(*value));
    parent.insert_or_assign(key, std::move(fill));
    return;
  }
  toml::table* table = value->as_table();
  if (table == nullptr) return;
  // Both sides must be present and no fill key beside them; a table with only `light` is not taken
  // for a colour pair.
  if (table->contains("light") && table->contains("dark") && !table->contains("color") &&
      !table->contains("image") && !table->contains("gradient")) {
    toml::table fill;
    // The content moves out before the entry is replaced; after the replacement `table` no longer
    // points to a live node.
    fill.insert_or_assign("color", std::move(*table));
    parent.insert_or_assign(key, std::move(fill));
    return;
  }
  if (toml::node* image = table->get("image")) normalize_image(*image);
}

void normalize_view_node(toml::node& value) {
  toml::table* node = value.as_table();
  if (node == nullptr) return;
  toml::array radius = take(*node, "radius");
  // A `radius` written on the node wins over one inside `border`.
  if (!radius.empty()) ensure_table_entry(*node, "border").insert_or_assign("radius", std::move(*radius.get(0)));
  // Held back until the background is a table. For background = '#fff' with a shape, adding the
  // shape first would make ensure_table_entry replace the string by an empty table and lose the
  // colour.
  toml::array shape = take(*node, "shape");
  normalize_fill(*node, "background");
  if (!shape.empty()) {
    ensure_table_entry(*node, "background").insert_or_assign("shape", std::move(*shape.get(0)));
  }
  normalize_edges(*node, "margin");
  normalize_edges(*node, "padding");
  if (toml::table* shadow = node->get_as<toml::table>("shadow")) {
    // `offset` leaves the shadow whatever its type. [2, 3] gives `offset_x` 2 and `offset_y` 3,
    // and a single element sets only `offset_x`.
    toml::array offset = take(*shadow, "offset");
    if (!offset.empty()) {
      if (const toml::array* pair = offset.get(0)->as_array()) {
        if (pair->size() >= 1) shadow->insert_or_assign("offset_x", *pair->get(0));
        if (pair->size() >= 2) shadow->insert_or_assign("offset_y", *pair->get(1));
      }
    }
  }
  if (const toml::array* offset = node->get_as<toml::array>("position_offset"); offset && offset->size() == 2) {
    toml::table point;
    // Copies both elements, because storing the point destroys the array they come from.
    point.insert_or_assign("x", *offset->get(0));
    point.insert_or_assign("y", *offset->get(1));
    node->insert_or_assign("position_offset", std::move(point));
  }
  if (toml::node* layers = node->get("layers")) {
    if (toml::array* list = layers->as_array()) {
      for (toml::node& image : *list) normalize_image(image);
    } else {
      // Unlike other values of an unexpected type, `layers` that is not a list is removed, so the
      // typed reading sees no layers instead of a wrong type.
      node->erase("layers");
    }
  }
  for (std::string_view key : {"prev_image", "next_image"}) {
    if (toml::node* image = node->get(key)) normalize_image(*image);
  }
  // The document's nesting is bounded when it is parsed (theme_files.h), so this recursion is too.
  for (std::string_view key : {"selected", "hover", "disabled"}) {
    if (toml::node* state = node->get(key)) normalize_view_node(*state);
  }
}

// Works in two passes: the names to move are collected first, because take erases from the table
// and would disturb a loop over it. For example, `[item] padding = 4` ends as `views.item.padding`
// with four edges of 4.
void normalize_theme_table(toml::node& document) {
  toml::table* root = document.as_table();
  if (root == nullptr) return;
  std::vector<std::string> moved;
  for (const auto& [key, value] : *root) {
    if (!is_one_of(key.str(), kDocumentKeys)) moved.emplace_back(key.str());
  }
  toml::table views;
  for (const std::string& key : moved) {  // ascending byte order, as the table gave them
    toml::array holder = take(*root, key);
    // `holder` owns the value while it is normalised, and it is then moved into `views`. Unknown
    // keys are moved as they are.
    toml::node& value = *holder.get(0);
    if (key == "menu") {
      if (toml::table* menu = value.as_table()) normalize_menu(*menu);
    } else if (key == "toolbar") {
      if (toml::table* toolbar = value.as_table()) normalize_toolbar(*toolbar);
    } else if (is_one_of(key, kNodeSlots)) {
      normalize_view_node(value);
    }
    views.insert_or_assign(key, std::move(value));
  }
  // Replaces a `views` already at the root. When nothing was moved, one that is there stays as
  // written.
  if (!views.empty()) root->insert_or_assign("views", std::move(views));
}

}  // namespace kavelune::theme
