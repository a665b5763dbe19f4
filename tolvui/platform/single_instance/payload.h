// tolvui/platform/single_instance/payload.h: what a second start of a single-instance program
// hands to the first one: the names both derive from the key, and the argument payload. The
// payload arrives from any process of the session, so the receiving side bounds it and repairs
// its text; the arguments stay untrusted text for the application.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvui::platform {

// The larger payloads and argument lists are refused on both sides.
inline constexpr size_t kMaxHandOverBytes = 32 * 1024;
inline constexpr size_t kMaxHandOverArguments = 64;
// The only tag a hand-over message may carry.
inline constexpr uintptr_t kHandOverTag = 1;

// "Local\<key>_si_mutex" (session-local) and "<key>_si_win".
std::string single_instance_mutex_name(std::string_view key);
std::string single_instance_class_name(std::string_view key);

// The arguments joined with one NUL between neighbours, no trailing NUL; none when there are
// more than kMaxHandOverArguments or the result would pass kMaxHandOverBytes (the second start
// then runs as a normal instance instead of handing over a cut list).
std::optional<std::string> join_hand_over_arguments(const std::vector<std::string>& arguments);

// The received payload as arguments: invalid UTF-8 replaced by U+FFFD, split at every NUL (two
// in a row give an empty argument between them); an empty payload is an empty list. None for a
// payload past kMaxHandOverBytes or with more than kMaxHandOverArguments arguments.
std::optional<std::vector<std::string>> split_hand_over_payload(std::string_view payload);

}  // namespace tolvui::platform
