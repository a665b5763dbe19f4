#include "kavelune/keys/key_injector.h"

#include "kavelune/base/utf8.h"
#include "kavelune/keys/key_combo.h"

namespace kavelune::keys {

namespace {

using platform::KeyInput;

Result<KeyCombo> parsed(std::string_view text) {
  auto combo = parse_key_combo(text);
  if (!combo) return fail("无法解析按键组合 {}", text);
  return std::move(*combo);
}

void press(std::vector<KeyInput>& batch, const KeyCombo& combo) {
  for (uint32_t m : combo.modifiers) batch.push_back({m, false, false});
  batch.push_back({combo.key, false, false});
}

void lift(std::vector<KeyInput>& batch, const KeyCombo& combo) {
  batch.push_back({combo.key, true, false});
  for (auto m = combo.modifiers.rbegin(); m != combo.modifiers.rend(); ++m) batch.push_back({*m, true, false});
}

}  // namespace

KeyInjector::KeyInjector(KeySender sender)
    : sender_(sender ? std::move(sender) : KeySender([](std::span<const KeyInput> batch) {
        return platform::send_key_inputs(batch);
      })) {}

Result<void> KeyInjector::send_key_inputs(std::span<const KeyInput> batch) const {
  if (batch.empty()) return {};
  auto sent = sender_(batch);
  if (!sent) return std::unexpected(sent.error());
  if (*sent != batch.size()) return fail("SendInput 失败 (sent={} want={})", *sent, batch.size());
  return {};
}

Result<void> KeyInjector::send_chord(std::span<const uint32_t> modifiers, uint32_t key) const {
  KeyCombo combo{{modifiers.begin(), modifiers.end()}, key};
  std::vector<KeyInput> batch;
  press(batch, combo);
  lift(batch, combo);
  return send_key_inputs(batch);
}

Result<void> KeyInjector::tap(std::string_view text) const {
  auto combo = parsed(text);
  if (!combo) return std::unexpected(combo.error());
  return send_chord(combo->modifiers, combo->key);
}

Result<void> KeyInjector::seq(const std::vector<std::string>& combos) const {
  for (const std::string& text : combos) {
    if (auto done = tap(text); !done) return done;
  }
  return {};
}

Result<void> KeyInjector::hold(std::string_view text) const {
  auto combo = parsed(text);
  if (!combo) return std::unexpected(combo.error());
  std::vector<KeyInput> batch;
  press(batch, *combo);
  return send_key_inputs(batch);
}

Result<void> KeyInjector::release(std::string_view text) const {
  auto combo = parsed(text);
  if (!combo) return std::unexpected(combo.error());
  std::vector<KeyInput> batch;
  lift(batch, *combo);
  return send_key_inputs(batch);
}

Result<void> KeyInjector::type_text(std::string_view text) const {
  for (char32_t c : decode_utf8(text)) {
    std::vector<KeyInput> batch;
    if (c >= 0x10000) {
      const uint32_t v = static_cast<uint32_t>(c) - 0x10000;
      const uint32_t high = 0xD800 + (v >> 10), low = 0xDC00 + (v & 0x3FF);
      batch = {{high, false, true}, {low, false, true}, {low, true, true}, {high, true, true}};
    } else {
      batch = {{static_cast<uint32_t>(c), false, true}, {static_cast<uint32_t>(c), true, true}};
    }
    auto sent = sender_(batch);
    if (!sent) return std::unexpected(sent.error());
    if (*sent != batch.size()) return fail("SendInput(unicode) 失败 (sent={} want={})", *sent, batch.size());
  }
  return {};
}

std::shared_ptr<const KeyInjector> KeyInjector::guarded(std::function<Result<void>()> allowed) const {
  return std::make_shared<const KeyInjector>(
      [inner = sender_, allowed = std::move(allowed)](std::span<const KeyInput> batch) -> Result<size_t> {
        if (auto ok = allowed(); !ok) return std::unexpected(ok.error());
        return inner(batch);
      });
}

std::shared_ptr<const KeyInjector> system_key_injector() {
  static const auto injector = std::make_shared<const KeyInjector>();
  return injector;
}

}  // namespace kavelune::keys
