// kavelune/coordinator/cmdhost/eval_context.h: what a command-bar evaluation of the coordinator
// knows: the input code, the recent commits, the host application's three texts and one instant,
// all copied when the evaluation starts, and the clipboard and comments read on demand.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kavelune/cmdbar/context.h"
#include "kavelune/coordinator/cmdhost/coordinator_hosts.h"

namespace kavelune::coordinator::cmdhost {

struct EvalSources {
  std::string input_code;
  std::vector<std::string> history;  // newest first
  std::array<std::string, 3> host_texts;
  LocalTime eval_time;
};

class CoordinatorEvalContext final : public cmdbar::EvalContext {
 public:
  // `hosts` and `actions` must outlive the context; `core` may be empty (then comments and
  // readings are empty).
  CoordinatorEvalContext(EvalSources sources, const cmdbar::HostServices* hosts, const CoreActions* actions,
                         std::shared_ptr<Coordinator> core);

  std::string input_code() override { return sources_.input_code; }
  std::string last_commit(int64_t n) override;
  std::string clipboard(int64_t n) override;
  std::string selected_text() override { return sources_.host_texts[2]; }
  std::string foreground_app() override { return sources_.host_texts[0]; }
  std::string foreground_title() override { return sources_.host_texts[1]; }
  std::string reverse_lookup(std::string_view character, std::string_view templ) override;
  LocalTime now() override { return sources_.eval_time; }
  const cmdbar::HostServices* host_services() override { return hosts_; }
  std::optional<std::string> to_traditional(std::string_view text) override;
  std::optional<std::string> to_simplified(std::string_view text) override;
  std::optional<std::string> pinyin_of(std::string_view text) override;

 private:
  EvalSources sources_;
  const cmdbar::HostServices* hosts_;
  const CoreActions* actions_;
  std::shared_ptr<Coordinator> core_;
};

// The sources of an evaluation of `input` now, copied from the coordinator.
EvalSources eval_sources(Coordinator& core, std::string_view input);

}  // namespace kavelune::coordinator::cmdhost
