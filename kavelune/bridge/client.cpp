#include "kavelune/bridge/client.h"

#include <fmt/format.h>

#include "kavelune/bridge/message_dispatch.h"
#include "kavelune/bridge/replies.h"

namespace kavelune::bridge {
namespace {

void put(Bytes& out, uint64_t v, int n) {
  for (int i = 0; i < n; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

std::string text_at(ByteView p, size_t offset, uint64_t length) {
  if (offset > p.size() || length > p.size() - offset) return "<truncated>";
  return decode_text_lossy(p.subspan(offset, length));
}

}  // namespace

Result<BridgeClient> BridgeClient::connect(std::string_view pipe_name, std::chrono::milliseconds timeout) {
  auto pipe = platform::connect_pipe(pipe_name, timeout);
  if (!pipe) return fail(pipe.error());
  return BridgeClient(std::move(*pipe));
}

Result<Bytes> BridgeClient::request(uint16_t command, ByteView payload) {
  if (auto sent = pipe_.write(encode_message(command, payload)); !sent) return fail(sent.error());
  return read_reply();
}

Result<void> BridgeClient::notify(uint16_t command, ByteView payload) {
  return pipe_.write(encode_message(command, payload, kServiceFlags | kNoReplyBit));
}

Result<PushClient> PushClient::connect(std::string_view pipe_name, uint64_t token, std::chrono::milliseconds timeout) {
  auto pipe = platform::connect_pipe(pipe_name, timeout);
  if (!pipe) return fail(pipe.error());
  PushClient client(std::move(*pipe));
  auto ready = client.next(timeout);
  if (!ready) return fail("no SERVICE_READY: {}", ready.error().message);
  if (*ready != encode_bare(reply::kServiceReady)) return fail("expected SERVICE_READY, got {}", describe_message(*ready));
  Bytes block;
  put(block, token, 8);
  if (auto sent = client.pipe_.write(block); !sent) return fail(sent.error());
  return client;
}

Result<Bytes> PushClient::next(std::chrono::milliseconds timeout) {
  auto ready = pipe_.wait_readable(timeout);
  if (!ready) return fail(ready.error());
  if (!*ready) return fail("no message within {} ms", timeout.count());
  return platform::read_message(pipe_, kHeaderSize + kMaxPayload);
}

Bytes key_event_payload(const KeyEvent& e) {
  Bytes out;
  put(out, e.vk, 4);
  put(out, e.key_word2, 4);
  put(out, e.modifiers, 4);
  put(out, e.event_type, 1);
  put(out, e.toggles, 1);
  put(out, e.key_word3, 4);
  return out;
}

Bytes focus_gained_payload(uint64_t token, uint64_t scope) {
  Bytes out(20, 0);  // caret rectangle and its source
  put(out, token, 8);
  put(out, scope, 8);
  out.resize(40, 0);
  return out;
}

std::string describe_message(ByteView message) {
  const auto header = decode_header(message);
  if (!header) return fmt::format("malformed ({} bytes): {}", message.size(), to_string(header.error()));
  const ByteView p = message.subspan(kHeaderSize, std::min<size_t>(header->length, message.size() - kHeaderSize));
  const std::string head = fmt::format("0x{:04X} ({} bytes)", header->command, p.size());
  switch (header->command) {
    case reply::kAck: return head + " ack";
    case reply::kNotHandled: return head + " not handled";
    case reply::kServiceReady: return head + " service ready";
    case reply::kConsumed: return head + " consumed";
    case reply::kClearComposition: return head + " clear composition";
    case reply::kInsertText: {
      const uint32_t text = field_at<uint32_t>(p, 4), comp = field_at<uint32_t>(p, 8);
      return fmt::format("{} insert text '{}' composition '{}' flags={:#x}", head, text_at(p, 12, text),
                         text_at(p, 12 + uint64_t{text}, comp), field_at<uint32_t>(p, 0));
    }
    case reply::kUpdateComposition:
      return fmt::format("{} composition '{}' caret={}", head, text_at(p, 4, p.size() < 4 ? 0 : p.size() - 4),
                         field_at<uint32_t>(p, 0));
    case reply::kStatus:
    case reply::kStatusBroadcast:
    case reply::kActivationStatus:
      return fmt::format("{} status flags={:#x}", head, field_at<uint32_t>(p, 0));
    case reply::kFocusReply: return fmt::format("{} focus reply flags={:#x}", head, field_at<uint32_t>(p, 0));
    case reply::kConfigItem: {
      const uint16_t name = field_at<uint16_t>(p, 0);
      const uint32_t value = field_at<uint32_t>(p, 2);
      return fmt::format("{} config item '{}' = '{}'", head, text_at(p, 6, name), text_at(p, 6 + uint64_t{name}, value));
    }
    default: return head;
  }
}

}  // namespace kavelune::bridge
