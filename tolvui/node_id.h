// tolvui/node_id.h: the handle of a node in a window's arena.
#pragma once

#include <cstdint>

namespace tolvui {

// Slot index and generation; dead once its slot is freed or holds a newer node.
struct NodeId {
  uint32_t index = 0;
  uint32_t generation = 0;
  friend bool operator==(const NodeId&, const NodeId&) = default;
};

}  // namespace tolvui
