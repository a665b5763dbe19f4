// kavelune/coordinator/cmdhost/coordinator_hosts.h: the coordinator's command-bar host services. Each host
// holds only a weak reference to the coordinator and upgrades it for one operation; once the
// coordinator is gone an operation does nothing (the service is stopping). Operations run on
// the thread that evaluates the command.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kavelune/base/result.h"
#include "kavelune/cmdbar/host_services.h"
#include "kavelune/coordinator/learning/word_code.h"

namespace kavelune::coordinator {
class Coordinator;
}
namespace kavelune::keys {
class KeyInjector;
}

namespace kavelune::coordinator::cmdhost {

// The clipboard as the hosts and the evaluation context reach it.
class ClipboardService {
 public:
  virtual ~ClipboardService() = default;
  virtual Result<void> set_text(std::string_view text) = 0;
  virtual Result<std::string> text() = 0;
  // Ctrl+V into the focused window.
  virtual Result<void> paste() = 0;
};

// Lifts the keys that the calling thread's program left down with key.hold (the command bar
// calls it when a program ends).
void release_held_keys(cmdbar::KeyInjector& keys);

// Over the system clipboard, pasting through `keys` (none: the system's key input).
std::shared_ptr<ClipboardService> system_clipboard(std::shared_ptr<const keys::KeyInjector> keys = {});

struct ThemeChoice {
  std::string name;          // as stored in ui.theme.name
  std::string display_name;  // as shown to the user
};

// What the hosts ask of parts of the service core that live elsewhere (schemes, themes, the
// settings program, comments). The service fills in what it has; an operation whose entry is
// unset fails as not available instead of passing for done.
struct CoreActions {
  std::function<Result<void>(Coordinator&, std::string_view id)> switch_schema;  // unset: the engine manager's
  std::function<std::vector<ThemeChoice>(Coordinator&)> themes;                   // installed, in list order
  std::function<std::string(Coordinator&)> current_theme;
  std::function<Result<void>(Coordinator&, std::string_view name)> select_theme;
  // The settings program with these arguments, each one argument of its own; `web`: its web form.
  std::function<Result<void>(Coordinator&, const std::vector<std::string>& arguments, bool web)> open_settings;
  // The comment of a text filled into a template (the reverse code lookup).
  std::function<std::string(Coordinator&, std::string_view text, std::string_view templ)> render_comment;
  // Simplified to traditional and back. Unset: the core's own simplified-to-traditional chain, and
  // no way back (the text stays as it is).
  std::function<std::optional<std::string>(std::string_view)> to_traditional;
  std::function<std::optional<std::string>(std::string_view)> to_simplified;
};

// The core's own themes (the installed list, the selected one, selecting and saving one) and
// the comments of its reverse lookup; the service adds what lives outside the core.
CoreActions core_actions();

// The record handed to every evaluation. Key combinations and pastes are typed by the core's key
// injector; without `clipboard`, the system's clipboard.
cmdbar::HostServices make_host_services(std::weak_ptr<Coordinator> core, std::shared_ptr<const CoreActions> actions,
                                        std::shared_ptr<ClipboardService> clipboard);

// The argument text of a started program: an argument with a space, tab or quote is quoted by
// the Windows command-line rules, so that the program's C runtime splits it back unchanged.
std::string run_arguments(const std::vector<std::string>& arguments);

// The code under which `word` is added to a scheme (learning/word_code.h).
using learning::compute_word_code;
using learning::WordCode;

// The dictionary host's one operation, callable on its own.
Result<void> add_dictionary_word(Coordinator& core, std::string_view text, std::string_view code);

}  // namespace kavelune::coordinator::cmdhost
