// Adding one word to the user dictionary of the current scheme, typically the clipboard's text.
#include <algorithm>

#include <fmt/format.h>

#include "kavelune/base/log.h"
#include "kavelune/base/utf8.h"
#include "kavelune/coordinator/cmdhost/coordinator_hosts.h"
#include "kavelune/coordinator/coordinator.h"
#include "kavelune/coordinator/core_access.h"
#include "kavelune/coordinator/learning/learning_feature.h"
#include "kavelune/coordinator/learning/word_code.h"
#include "kavelune/coordinator/log_target.h"
#include "kavelune/engine/engine_manager.h"
#include "kavelune/store/store.h"
#include "kavelune/store/word_record.h"
#include "kavelune/view/ui_sink.h"

namespace kavelune::coordinator::cmdhost {

namespace {

constexpr size_t kMaxWordChars = 20;
constexpr size_t kToastChars = 16;
constexpr int32_t kAddedWeight = 1200;

}  // namespace

Result<void> add_dictionary_word(Coordinator& core, std::string_view raw_text, std::string_view given_code) {
  store::Store* store = CoreAccess::store(core);
  if (!store) return fail("无词库存储");
  const std::string_view text = trim(raw_text);
  if (text.empty()) return fail("内容为空");
  if (text.find_first_of("\r\n") != std::string_view::npos) return fail("内容含换行，请只复制一个词");
  engine::EngineManager& engines = CoreAccess::engines(core);
  const std::u32string chars = decode_utf8(text);

  WordCode code;
  if (!given_code.empty()) {
    code.code = std::string(given_code);
  } else {
    if (chars.size() > kMaxWordChars) return fail("内容过长（{} 字，上限 {}）", chars.size(), kMaxWordChars);
    if (!learning::all_han(chars)) return fail("含非汉字，无法自动取码");
    code = compute_word_code(core, text);
    if (code.code.empty()) return fail("当前方案取不出编码");
  }
  const auto storage = engines.storage_schema_id_for_source(engines.current_schema_id(), 1);
  if (!storage) return fail("混输方案主码表缺失，无法归属加词");
  if (auto added = store->add_user_word(*storage, code.code, text, kAddedWeight, code.syllable_mask); !added) {
    return added;
  }
  log::debug(kLogTarget, "dict.add: 已加词 chars={}", chars.size());
  std::string shown;
  if (chars.size() > kToastChars) {
    shown = encode_utf8(std::u32string_view(chars).substr(0, kToastChars)) + "…";
  } else {
    shown = std::string(text);
  }
  CoreAccess::ui(core).show_toast({fmt::format("已加词：{}", shown), 2500, ToastKind::success, ToastPosition::bottom_center});
  return {};
}

}  // namespace kavelune::coordinator::cmdhost
