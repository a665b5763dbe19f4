// tolvui/app/tree_update.h: what the tree does before each layout of its window.
#pragma once

#include <cstdint>

#include "tolvui/core/node_tree.h"

namespace tolvui {

class TextSystem;

// At most this many rounds of update hooks per pass; a longer chain goes on next pass.
inline constexpr int kUpdateRounds = 16;

// Update hooks, then the root laid out at W x H, then each open layer placed below its anchor
// (above it when there is no room; closed when the anchor cannot be seen or a modal blocks it).
void update_tree(NodeTree& tree, int32_t W, int32_t H, TextSystem& text);

}  // namespace tolvui
