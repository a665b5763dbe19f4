// kavelune/coordinator/host/menu_ids.h: the numeric menu ids of host-drawn menus, and the popup
// menu's actions they stand for.
#pragma once

#include <cstdint>
#include <optional>

namespace kavelune::coordinator::host {

// The action of a popup-menu item.
struct MenuAction {
  uint8_t action_id = 0;  // 0 to 45
  uint8_t sub_index = 0;
  std::optional<uint64_t> value;  // an index, for the ranges that carry one
  friend bool operator==(const MenuAction&, const MenuAction&) = default;
};

// None for an id that names no item.
std::optional<MenuAction> menu_action_of_id(uint32_t id);

}  // namespace kavelune::coordinator::host
