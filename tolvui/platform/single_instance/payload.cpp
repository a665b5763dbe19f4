/*
 * Builds the two names derived from a key and converts an argument list to and from one
 * NUL-separated byte string. Join and split apply the same two limits, so a list that join accepts
 * is not refused by split for its size or count.
 */
#include "tolvui/platform/single_instance/payload.h"

#include "kavelune/base/utf8.h"

namespace tolvui::platform {

std::string single_instance_mutex_name(std::string_view key) {
  return "Local\\" + std::string(key) + "_si_mutex";
}

std::string single_instance_class_name(std::string_view key) { return std::string(key) + "_si_win"; }

std::optional<std::string> join_hand_over_arguments(const std::vector<std::string>& arguments) {
  if (arguments.size() > kMaxHandOverArguments) return std::nullopt;
  std::string payload;
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) payload += '\0';
    payload += arguments[i];
    // Checked after each append, so an oversized list stops early.
    if (payload.size() > kMaxHandOverBytes) return std::nullopt;
  }
  return payload;
}

std::optional<std::vector<std::string>> split_hand_over_payload(std::string_view payload) {
  if (payload.size() > kMaxHandOverBytes) return std::nullopt;
  std::vector<std::string> arguments;
  // Without this return the loop below would yield one empty argument instead of none.
  if (payload.empty()) return arguments;
  // Repair first: U+FFFD never holds a NUL byte, so the split sees the same NULs either way.
  const std::string text = kavelune::encode_utf8(kavelune::decode_utf8(payload));
  size_t start = 0;
  while (true) {
    // Tested before adding, so exactly 64 arguments pass and a 65th refuses the payload.
    if (arguments.size() == kMaxHandOverArguments) return std::nullopt;
    const size_t end = text.find('\0', start);
    arguments.emplace_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return arguments;
}

}  // namespace tolvui::platform
