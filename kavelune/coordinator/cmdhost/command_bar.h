// kavelune/coordinator/cmdhost/command_bar.h: the command bar as the coordinator uses it. It
// evaluates command texts in the coordinator's context without side effects for what candidates
// show, and runs the command of a candidate the user picked on a thread of its own: the typed
// texts reach the application through the push channel, actions through the host services,
// and failures are shown as one toast.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "kavelune/cmdbar/host_services.h"
#include "kavelune/coordinator/cmdhost/coordinator_hosts.h"
#include "kavelune/coordinator/command_candidates.h"
#include "kavelune/coordinator/seams.h"

namespace kavelune::coordinator::resources {
class LatePhraseSeam;
class PhraseLookups;
}

namespace kavelune::coordinator::cmdhost {

class CommandBar : public std::enable_shared_from_this<CommandBar> {
 public:
  static std::shared_ptr<CommandBar> create(CoreActions actions = {}, std::shared_ptr<ClipboardService> clipboard = {});

  // Once, after the coordinator is built: the coordinator the commands serve and the host
  // services they reach (the coordinator's own unless given). Later calls change nothing.
  void attach(const std::shared_ptr<Coordinator>& core, std::optional<cmdbar::HostServices> hosts = std::nullopt);

  // The attached coordinator while it lives.
  std::shared_ptr<Coordinator> core() const;
  // The installed host services; none before attach.
  const cmdbar::HostServices* hosts() const;
  const CoreActions& actions() const { return *actions_; }
  CommandEvaluator& evaluator() { return *evaluator_; }

  // The phrase seam that runs picked commands, answers command texts and looks the attached
  // coordinator's phrases up through `lookups` (none before attach), which it holds itself.
  std::shared_ptr<PhraseSeam> phrase_seam();
  std::shared_ptr<const resources::PhraseLookups> lookups() const;

  // Starts a thread that runs `command` with `argument` as its input code; dropped with a warning
  // when the coordinator is not attached or is going away.
  void spawn_command(std::string command, std::string argument);

  // The body of a command thread; `core` stays alive for the whole run.
  void run_command(std::shared_ptr<Coordinator> core, std::string_view command, std::string_view argument);

  // The pause before a typed text that follows the reply clearing the composition, and before
  // an action that follows typed text; tests record it instead of sleeping.
  std::function<void(std::chrono::milliseconds)> pause = [](std::chrono::milliseconds d) {
    std::this_thread::sleep_for(d);
  };

  // Until every command thread started so far has ended, at most `timeout`; true when they have.
  bool wait_idle(std::chrono::milliseconds timeout);

 private:
  CommandBar(CoreActions actions, std::shared_ptr<ClipboardService> clipboard);

  std::shared_ptr<const CoreActions> actions_;
  std::shared_ptr<ClipboardService> clipboard_;
  std::unique_ptr<CommandEvaluator> evaluator_;

  mutable std::mutex mutex_;
  bool attached_ = false;
  std::weak_ptr<Coordinator> self_weak_;
  std::optional<cmdbar::HostServices> hosts_;
  std::shared_ptr<const resources::PhraseLookups> lookups_;
  std::vector<std::weak_ptr<resources::LatePhraseSeam>> seams_;  // given out before attach

  std::mutex running_mutex_;
  std::condition_variable running_done_;
  size_t running_ = 0;
};

// The actions of a command phrase as source text, "clip.copy(\"x\"); type(date(\"YYYY\"))"; empty for
// any other text.
std::string command_action_text(std::string_view command);

// "命令执行失败：" and the message as an error toast at the bottom centre.
void show_command_error(Coordinator& core, std::string_view message);

}  // namespace kavelune::coordinator::cmdhost
