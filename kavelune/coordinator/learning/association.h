// kavelune/coordinator/learning/association.h: follow-up candidates after a commit. Words of the
// scheme that continue the committed text, and punctuation or units that follow its last
// character, replace the candidate list until the user picks, dismisses, types on, switches
// mode, or the hide timer runs out.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kavelune/coordinator/host/first_show_timer.h"
#include "kavelune/coordinator/seams.h"

namespace kavelune::coordinator {
class Coordinator;
}

namespace kavelune::coordinator::learning {

enum class AssocExit : uint8_t { Dismiss = 0, NonSelectKey = 1, ModeSwitch = 2, Timeout = 3 };
std::string_view assoc_exit_name(AssocExit reason);

// One offer of a provider.
struct AssocItem {
  std::string word;
  std::optional<std::string> suffix;  // what is committed when the word continues the text
  int64_t weight = 0;
  uint8_t provider = 0;  // 2 prefix, 3 punctuation
};

// Punctuation after a Han character, units after a digit.
std::vector<AssocItem> assoc_punct_provider(std::string_view committed, size_t remaining);

class AssociationFeature final : public AssociationSeam {
 public:
  explicit AssociationFeature(Coordinator& core);

  // AssociationSeam.
  bool try_start(InputState& s, std::string_view prefix, const ConfigBundle& cfg) override;
  void exit(InputState& s, int reason) override;
  bool space_commits(const ConfigBundle& cfg) override;

  // With the caller's clock the hide timer fires only here; true when it fired.
  bool fire_due_timer();
  uint64_t generation();

 private:
  void timer_fired(uint64_t generation);
  uint64_t bump_generation();

  Coordinator& core_;
  std::mutex generation_mutex_;
  uint64_t generation_ = 0;
  host::FirstShowTimer timer_;
};

}  // namespace kavelune::coordinator::learning
