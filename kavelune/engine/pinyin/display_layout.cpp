/*
 * Finds the double-pinyin layout of the manager's active scheme by loading the scheme, reading its
 * layout id and loading that layout. The manager's cached entry answers first when its id matches,
 * even if the layout it holds is null.
 */
#include "kavelune/engine/pinyin/display_layout.h"

#include "kavelune/base/log.h"
#include "kavelune/engine/log_targets.h"
#include "kavelune/scheme/schema_load.h"

namespace kavelune::engine::pinyin {

std::shared_ptr<const ShuangpinLayout> display_shuangpin_layout(EngineManager& manager) {
  const std::string id = manager.current_schema_id();
  if (auto cached = manager.cached_display_layout(); cached && cached->id == id) return cached->layout;
  std::shared_ptr<const ShuangpinLayout> layout;
  const auto schema =
      scheme::load_schema(id, manager.resource_dir(), manager.overrides_dir(), manager.user_data_dir());
  if (const auto layout_id = schema ? scheme_layout_id(*schema) : std::nullopt) {
    auto loaded = load_layout_by_id(*layout_id, manager.resource_dir(), manager.user_data_dir());
    if (loaded) {
      layout = std::make_shared<const ShuangpinLayout>(std::move(*loaded));
    } else {
      log::warn(kManagerTarget, "双拼布局 {} 加载失败，回退全拼: {}", *layout_id, loaded.error().message);
    }
  }
  // A null layout is stored too, so a scheme without one is not loaded again on the next call.
  manager.store_display_layout({id, layout});
  return layout;
}

}  // namespace kavelune::engine::pinyin
