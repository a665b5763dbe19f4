// tolvui/app/fling.h: kinetic scrolling, the motion a touch pan leaves behind.
#pragma once

#include <cstdint>

#include "tolvui/core/node_tree.h"

namespace tolvui {

struct FlingState {
  enum class Phase : uint8_t { Starting = 0, Running = 1, Idle = 2 };
  Phase phase = Phase::Idle;
  uint64_t last_ms = 0;
  NodeId node;
  float velocity = 0;  // logical pixels a millisecond
  float overscroll = 0, carry = 0;
  bool spring_back = false;
};

// One step of kinetic scrolling at `now`; true when it wants another frame.
bool fling_step(FlingState& f, NodeTree& tree, uint64_t now);

}  // namespace tolvui
