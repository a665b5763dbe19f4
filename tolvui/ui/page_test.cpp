// A confirmation page laid out with the platform's real text at 480 x 440, at scale 1 and 1.5:
// everything fits and the buttons are found where they were placed. The label sizes are
// printed, to set the two builds side by side.
#include <gtest/gtest.h>

#include "tolvui/core/layout.h"
#include "tolvui/tolvui_testing.h"

namespace tolvui {
namespace {

TEST(Pages, ConfirmationPageLaysOutWithRealText) {
  auto created = TextSystem::create();
  ASSERT_TRUE(created.has_value()) << created.error().message;
  TextSystem& text = **created;
  for (const float scale : {1.0f, 1.5f}) {
    text.set_scale(scale);
    auto keep = Signal<bool>::make(false), backup = Signal<bool>::make(true), reboot = Signal<bool>::make(false);
    testing::Page page = testing::confirmation_page(keep, backup, reboot);
    NodeTree tree;
    tree.root = std::move(page.root).into_node(tree);
    layout_window(tree, 480, 440, text);
    size_t labels = 0, buttons = 0;
    for (uint32_t i = 0; i < tree.slots.size(); ++i) {
      const NodeId id{i, tree.slots[i].generation};
      const Node* n = tree.node(id);
      ASSERT_NE(n, nullptr);
      const IntRect r = tree.absolute_rect(id);
      EXPECT_GE(r.x, 0);
      EXPECT_LE(r.right(), 480) << "node " << i;
      EXPECT_LE(r.bottom(), 440) << "node " << i;
      if (dynamic_cast<const Label*>(n->widget.get()) != nullptr) {
        std::printf("scale %.1f label %u: %dx%d\n", scale, i, r.w, r.h);
        EXPECT_GE(r.h, 12);
        ++labels;
      }
      if (dynamic_cast<const Button*>(n->widget.get()) != nullptr) {
        ++buttons;
        EXPECT_EQ(tree.hit_test(r.x + r.w / 2, r.y + r.h / 2), id);
      }
    }
    EXPECT_EQ(labels, page.labels.size() + 1);  // and the caption's title
    EXPECT_EQ(buttons, 2u);
    EXPECT_GE(tree.slots.size(), 20u);
  }
}

}  // namespace
}  // namespace tolvui
