// Adding one word to the user dictionary of the current scheme, typically the clipboard's text.
#include <algorithm>

#include <fmt/format.h>

#include "kavelune/base/log.h"
#include "kavelune/base/utf8.h"
#include "kavelune/coordinator/cmdhost/core_access.h"
#include "kavelune/coordinator/cmdhost/hosts.h"
#include "kavelune/coordinator/coordinator.h"
#include "kavelune/coordinator/log_target.h"
#include "kavelune/coordinator/ui_sink.h"
#include "kavelune/engine/engine_manager.h"
#include "kavelune/store/store.h"
#include "kavelune/store/word_record.h"

namespace kavelune::coordinator::cmdhost {

namespace {

constexpr size_t kMaxWordChars = 20;
constexpr size_t kToastChars = 16;
constexpr int32_t kAddedWeight = 1200;

bool is_han(char32_t c) {
  return (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0x20000 && c <= 0x2A6DF) || (c >= 0x2A700 && c <= 0x2EBEF) || (c >= 0x30000 && c <= 0x323AF);
}

bool all_han(std::u32string_view text) {
  for (char32_t c : text) {
    if (!is_han(c)) return false;
  }
  return true;
}

// The scheme added words go to: the active one, or a mixed scheme's primary code table.
std::string target_schema(engine::EngineManager& engines) {
  const std::string active = engines.current_schema_id();
  if (engines.engine_type_of(active) == "mixed") {
    if (auto primary = engines.mixed_primary_schema(active)) return *primary;
  }
  return active;
}

}  // namespace

WordCode compute_word_code(Coordinator& core, std::string_view schema, std::string_view word) {
  engine::EngineManager& engines = CoreAccess::engines(core);
  const std::optional<std::string> type = engines.engine_type_of(schema);
  if (type == "english") {
    const bool letters = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    });
    if (!letters) {
      log::debug(kLogTarget, "addword: 英文方案取不出码（word={}）", word);
      return {};
    }
    return {to_lower(word), 0};
  }
  if (type == "pinyin") {
    if (!all_han(decode_utf8(word))) {
      log::debug(kLogTarget, "addword: 含非汉字，拼音方案不取码（word={}）", word);
      return {};
    }
    std::string reading = engines.spell_with(schema, word).value_or("");
    if (reading.empty()) reading = engines.pinyin_of(word);
    if (reading.empty()) return {};
    const store::SyllableCode split = store::split_syllable_code(reading);
    return {split.code, split.syllable_mask};
  }
  auto code = engines.encode_word(schema, word);
  if (!code) {
    log::debug(kLogTarget, "addword: 取码失败（{}）: {}", word, code.error().message());
    return {};
  }
  return {std::move(*code), 0};
}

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
    if (!all_han(chars)) return fail("含非汉字，无法自动取码");
    code = compute_word_code(core, target_schema(engines), text);
    if (code.code.empty()) return fail("当前方案取不出编码");
  }
  const auto storage = engines.storage_schema_id_for_source(engines.current_schema_id(), 1);
  if (!storage) return fail("混输方案主码表缺失，无法归属加词");
  if (auto added = store->add_user_word(*storage, code.code, text, kAddedWeight, code.syllable_mask); !added) {
    return added;
  }
  log::debug(kLogTarget, "dict.add: 已加词 {} -> {}", code.code, text);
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
