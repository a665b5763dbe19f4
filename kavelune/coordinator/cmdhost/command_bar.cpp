#include "kavelune/coordinator/cmdhost/command_bar.h"

#include <system_error>
#include <thread>

#include "kavelune/base/detached_thread.h"
#include "kavelune/base/log.h"
#include "kavelune/bridge/replies.h"
#include "kavelune/cmdbar/eval.h"
#include "kavelune/cmdbar/parser/parser.h"
#include "kavelune/coordinator/cmdhost/eval_context.h"
#include "kavelune/coordinator/comments.h"
#include "kavelune/coordinator/core_resources.h"
#include "kavelune/coordinator/program_ops.h"
#include "kavelune/coordinator/coordinator.h"
#include "kavelune/coordinator/core_access.h"
#include "kavelune/coordinator/log_target.h"
#include "kavelune/coordinator/resources/phrases.h"

namespace kavelune::coordinator::cmdhost {

namespace {

constexpr std::chrono::milliseconds kTypePause{30};

// Candidates are only shown here: side-effect functions are refused wherever they stand.
class Evaluator final : public CommandEvaluator {
 public:
  explicit Evaluator(CommandBar& bar) : bar_(bar) {}

  CommandOutcome evaluate(std::string_view command, const CommandContext& context) override {
    const cmdbar::HostServices* hosts = bar_.hosts();
    if (!hosts) return {};
    EvalSources sources{context.input, context.commit_history, context.host_texts, context.now};
    CoordinatorEvalContext eval(std::move(sources), hosts, &bar_.actions(), bar_.core());
    auto out = cmdbar::evaluate_source(command, eval, cmdbar::command_registry(), cmdbar::EvalMode::Display);
    if (!out) return {CommandOutcome::Kind::Error, out.error().text()};
    const auto* single = std::get_if<cmdbar::EvalOutput>(&*out);
    if (!single || !single->actions.empty()) return {CommandOutcome::Kind::Action, {}};
    return {CommandOutcome::Kind::Text, std::move(single->text)};
  }

 private:
  CommandBar& bar_;
};

// The command side of the bar's phrase seam; its look-ups are the resources' own
// (resources::LatePhraseSeam), so a key does not pass through here.
class CommandSeam final : public PhraseSeam {
 public:
  explicit CommandSeam(std::shared_ptr<CommandBar> bar) : bar_(std::move(bar)) {}

  void run_command(const Candidate& c, std::string_view argument) override {
    bar_->spawn_command(c.command.str(), std::string(argument));
  }

  std::optional<std::string> command_text(const Candidate& c, std::string_view input) override {
    // The coordinator calls this with the input locked; the context's copies take only their
    // own small locks.
    auto core = bar_->core();
    if (!core) return std::nullopt;
    const std::string_view argument = c.command_input.empty() ? input : c.command_input.view();
    const CommandContext context{std::string(argument), local_now(), CoreAccess::commit_history_texts(*core),
                                 CoreAccess::host_texts(*core)};
    CommandOutcome outcome = bar_->evaluator().evaluate(c.command.view(), context);
    if (outcome.kind != CommandOutcome::Kind::Text) return std::nullopt;
    return std::move(outcome.text);
  }

  std::string command_actions(const Candidate& c) override { return command_action_text(c.command.view()); }

 private:
  std::shared_ptr<CommandBar> bar_;
};

}  // namespace

std::string command_action_text(std::string_view command) {
  auto program = cmdbar::parse_program(command);
  if (!program) return {};
  const auto* phrase = std::get_if<cmdbar::CommandProgram>(&*program);
  if (!phrase) return {};
  std::string out;
  for (const cmdbar::Expr& action : phrase->phrase.actions) {
    if (!out.empty()) out += "; ";
    out += cmdbar::action_source({action, false});
  }
  return out;
}

CommandBar::CommandBar(CoreActions actions, std::shared_ptr<ClipboardService> clipboard)
    : actions_(std::make_shared<const CoreActions>(std::move(actions))),
      clipboard_(std::move(clipboard)),
      evaluator_(std::make_unique<Evaluator>(*this)) {}

std::shared_ptr<CommandBar> CommandBar::create(CoreActions actions, std::shared_ptr<ClipboardService> clipboard) {
  return std::shared_ptr<CommandBar>(new CommandBar(std::move(actions), std::move(clipboard)));
}

void CommandBar::attach(const std::shared_ptr<Coordinator>& core, std::optional<cmdbar::HostServices> hosts) {
  std::lock_guard lock(mutex_);
  if (attached_ || !core) return;
  attached_ = true;
  self_weak_ = core;
  hosts_ = hosts ? std::move(*hosts) : make_host_services(core, actions_, clipboard_);
  // Phrase programs read the commits and the host services as the command bar's own do: the
  // clipboard for the host text and the comment of the reverse lookup.
  std::weak_ptr<Coordinator> weak = core;
  std::weak_ptr<CommandBar> bar = weak_from_this();
  resources::PhraseSources sources;
  sources.history = resources::commit_history_source(weak);
  sources.host.text = [bar] {
    auto self = bar.lock();
    const cmdbar::HostServices* hosts = self ? self->hosts() : nullptr;
    if (!hosts || !hosts->clipboard) return std::string();
    return hosts->clipboard->get().value_or(std::string());
  };
  sources.host.reverse_lookup = [weak](std::string_view text, std::string_view templ) {
    auto c = weak.lock();
    return c ? render_comment_for_text(c->engines(), c->resources(), text, templ) : std::string();
  };
  lookups_ = std::make_shared<const resources::PhraseLookups>(CoreAccess::shared_resources(*core),
                                                              &display_program_ops(), std::move(sources));
  for (const std::weak_ptr<resources::LatePhraseSeam>& weak_seam : seams_) {
    if (auto seam = weak_seam.lock()) seam->set_lookups(lookups_);
  }
  seams_.clear();
}

std::shared_ptr<const resources::PhraseLookups> CommandBar::lookups() const {
  std::lock_guard lock(mutex_);
  return lookups_;
}

std::shared_ptr<Coordinator> CommandBar::core() const {
  std::lock_guard lock(mutex_);
  return self_weak_.lock();
}

const cmdbar::HostServices* CommandBar::hosts() const {
  std::lock_guard lock(mutex_);
  return hosts_ ? &*hosts_ : nullptr;
}

std::shared_ptr<PhraseSeam> CommandBar::phrase_seam() {
  auto seam = std::make_shared<resources::LatePhraseSeam>(std::make_shared<CommandSeam>(shared_from_this()));
  std::lock_guard lock(mutex_);
  if (lookups_) {
    seam->set_lookups(lookups_);
  } else {
    seams_.push_back(seam);
  }
  return seam;
}

void CommandBar::spawn_command(std::string command, std::string argument) {
  std::shared_ptr<Coordinator> core = this->core();
  if (!core) {
    log::warn(kLogTarget, "cmdbar: self_weak 未装配，命令跳过");
    return;
  }
  {
    std::lock_guard lock(running_mutex_);
    ++running_;
  }
  auto self = shared_from_this();
  auto body = [self, core = std::move(core), command = std::move(command), argument = std::move(argument)]() mutable {
    self->run_command(std::move(core), command, argument);
    std::lock_guard lock(self->running_mutex_);
    --self->running_;
    self->running_done_.notify_all();
  };
  try {
    start_detached_thread(std::move(body));
  } catch (const std::system_error& e) {
    log::error(kLogTarget, "cmdbar: 无法启动命令线程，命令跳过: {}", e.what());
    std::lock_guard lock(running_mutex_);
    --running_;
    running_done_.notify_all();
  }
}

bool CommandBar::wait_idle(std::chrono::milliseconds timeout) {
  std::unique_lock lock(running_mutex_);
  return running_done_.wait_for(lock, timeout, [&] { return running_ == 0; });
}

void CommandBar::run_command(std::shared_ptr<Coordinator> core, std::string_view command, std::string_view argument) {
  const cmdbar::HostServices* hosts = this->hosts();
  if (!hosts || !core) return;
  Coordinator& c = *core;
  CoordinatorEvalContext context(eval_sources(c, argument), hosts, actions_.get(), core);
  const cmdbar::FunctionRegistry& registry = cmdbar::command_registry();
  auto out = cmdbar::evaluate_source(command, context, registry, cmdbar::EvalMode::Display);
  if (!out) {
    const std::string text = out.error().text();
    log::warn(kLogTarget, "cmdbar 命令求值失败 ({} bytes): {}", command.size(), out.error().log_text());
    show_command_error(c, text);
    return;
  }
  const auto* program = std::get_if<cmdbar::EvalOutput>(&*out);
  if (!program) return;  // an array phrase stands for several candidates, not for one command

  std::optional<std::string> first_error;
  auto note_error = [&](std::string text) {
    if (!first_error) first_error = std::move(text);
  };
  bool before_first_type = true;
  bool after_type = false;
  for (const cmdbar::CmdAction& action : program->actions) {
    if (action.type_text) {
      auto text = cmdbar::run_action(action, context, registry);
      if (!text) {
        log::warn(kLogTarget, "cmdbar type 动作失败: {}", text.error().log_text());
        note_error(text.error().text());
        continue;
      }
      if (text->empty()) continue;
      if (before_first_type) pause(kTypePause);
      const uint64_t client = CoreAccess::active_client(c);
      if (CoreAccess::push_to_active(c, bridge::encode_insert_text(*text, std::nullopt, false, true, false, false))) {
        CoreAccess::note_commit(c, *text, client);
      } else {
        // The text went nowhere; saying so beats a command that looks done.
        log::warn(kLogTarget, "cmdbar type 动作失败: 没有可接收的前台客户端");
        note_error("没有可接收的前台客户端");
      }
      before_first_type = false;
      after_type = true;
      continue;
    }
    if (after_type) pause(kTypePause);
    if (auto done = cmdbar::run_action(action, context, registry); !done) {
      log::warn(kLogTarget, "cmdbar 动作失败: {}", done.error().log_text());
      note_error(done.error().text());
    }
    after_type = false;
  }
  if (hosts->keys) release_held_keys(*hosts->keys);
  if (first_error) show_command_error(c, *first_error);
}

void show_command_error(Coordinator& core, std::string_view message) {
  CoreAccess::ui(core).show_toast(
      {fmt::format("命令执行失败：{}", message), 2500, ToastKind::error, ToastPosition::bottom_center});
}

}  // namespace kavelune::coordinator::cmdhost
