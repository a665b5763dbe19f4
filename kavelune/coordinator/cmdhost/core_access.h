// kavelune/coordinator/cmdhost/core_access.h: the coordinator's own state that command-bar
// hosts act on (the input state, the display flags, the pairing stack, the push and UI channels).
// Each operation takes the locks it needs itself, `input` first, and pushes to a client only
// after releasing them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kavelune/base/result.h"
#include "kavelune/bridge/protocol.h"

namespace kavelune::config {
struct ConfigFolders;
}
namespace kavelune::engine {
class EngineManager;
}
namespace kavelune::store {
class Store;
}
namespace kavelune::platform {
class ForegroundQueries;
}

namespace kavelune::view {
class UiSink;
struct Toast;
}  // namespace kavelune::view

namespace kavelune::coordinator {
class Coordinator;
}  // namespace kavelune::coordinator

namespace kavelune::coordinator::cmdhost {

struct CoreAccess {
  // The composition of the input state (under `input`).
  static std::string composition(Coordinator& c);
  static bool chinese_mode(Coordinator& c);

  // To the client of the focused application; false when no client took it.
  static bool push_to_active(Coordinator& c, bridge::ByteView message);
  static uint64_t active_client(Coordinator& c);
  static platform::ForegroundQueries& desktop(Coordinator& c);

  static view::UiSink& ui(Coordinator& c);
  static engine::EngineManager& engines(Coordinator& c);
  static store::Store* store(Coordinator& c);
  // The system and user folders the coordinator reads its configuration from.
  static config::ConfigFolders config_folders(Coordinator& c);

  static std::vector<std::string> commit_history(Coordinator& c);
  static std::array<std::string, 3> host_texts(Coordinator& c);

  // The text this service committed last: its length in UTF-16 units and the client it went to.
  // Taking it leaves nothing behind, so one commit is taken once.
  static void note_commit(Coordinator& c, std::string_view text, uint64_t client);
  struct LastCommit {
    uint64_t units = 0;
    uint64_t client = 0;
  };
  static LastCommit take_last_commit(Coordinator& c);

  // The display toggles of ime.toggle.
  static bool flip_vertical(Coordinator& c);  // the new value; the UI is told when it changed
  static uint8_t advance_preedit_display(Coordinator& c);
  static bool flip_hide_window(Coordinator& c);  // when it becomes set the window is hidden
  static bool flip_toolbar(Coordinator& c);
  static void show_mode_tip(Coordinator& c, const std::string& text);
  // The handled mode changes of the menu; nothing when the command was not one.
  static bool menu_command(Coordinator& c, std::string_view command);
  static void notify_toolbar(Coordinator& c);

  // Records a pair typed by ime.pair for the jump-out keys; the first row names the owner.
  static void push_pair(Coordinator& c, std::string left, std::string right, int32_t jump, uint64_t owner);
  // The pairs waiting for their jump-out key and the client they belong to.
  static std::pair<size_t, uint64_t> pairs(Coordinator& c);
  static bool toolbar_visible(Coordinator& c);
};

}  // namespace kavelune::coordinator::cmdhost
