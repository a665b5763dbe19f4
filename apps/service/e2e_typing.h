// apps/service/e2e_typing.h: keys typed into the running service over a bridge client, as the
// end-to-end tests type them.
#pragma once

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "kavelune/bridge/client.h"
#include "kavelune/bridge/message_dispatch.h"

namespace kavelune::service::e2e {

// The commits of the keys typed on `client` (letters and spaces), or the error that ended the
// typing.
inline std::vector<std::string> typed_commits(bridge::BridgeClient& client, std::string_view keys) {
  std::vector<std::string> commits;
  for (char key : keys) {
    const uint32_t vk = key == ' ' ? 0x20 : static_cast<uint32_t>(std::toupper(static_cast<unsigned char>(key)));
    auto reply = client.request(bridge::command::kKeyEvent,
                                bridge::key_event_payload({.vk = vk, .key_word3 = uint32_t(uint8_t(key)) << 16}));
    if (!reply) return {"error: " + reply.error().message};
    const std::string seen = bridge::describe_message(*reply);
    const size_t at = seen.find("insert text '");
    if (at != std::string::npos) commits.push_back(seen.substr(at + 13, seen.find('\'', at + 13) - at - 13));
  }
  return commits;
}

}  // namespace kavelune::service::e2e
