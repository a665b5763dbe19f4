// kavelune/coordinator/ui_sink_testing.h: a UI sink that keeps what it was told, for tests.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kavelune/coordinator/ui_sink.h"

namespace kavelune::coordinator::testing {

class RecordingUiSink final : public UiSink {
 public:
  void update_candidates(CandidateView view) override {
    std::lock_guard lock(mutex_);
    events_.push_back("update");
    last_view_ = std::move(view);
  }
  void hide_candidates() override { add("hide"); }
  void show_status_tip(StatusTip tip) override {
    std::lock_guard lock(mutex_);
    events_.push_back("status " + tip.text);
    tips_.push_back(std::move(tip));
  }
  void menu_key(uint32_t vk) override { add("menu_key " + std::to_string(vk)); }
  void close_menu() override { add("close_menu"); }
  void set_candidate_vertical(bool v) override { add(v ? "vertical" : "horizontal"); }
  void set_toolbar_shown(bool shown) override { add(shown ? "toolbar show" : "toolbar hide"); }
  void show_toast(Toast toast) override {
    std::lock_guard lock(mutex_);
    events_.push_back("toast " + toast.text);
    toasts_.push_back(std::move(toast));
  }
  void show_menu(MenuRequest menu) override {
    add("menu " + std::to_string(menu.anchor_x) + "," + std::to_string(menu.anchor_y));
  }
  void hide_popup() override { add("hide_popup"); }
  void write_clipboard(std::string text) override { add("clipboard " + text); }
  void set_preedit_in_candidate(bool inside) override { add(inside ? "preedit in candidates" : "preedit outside"); }

  std::vector<std::string> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::optional<CandidateView> last_view() {
    std::lock_guard lock(mutex_);
    return last_view_;
  }
  std::vector<Toast> toasts() {
    std::lock_guard lock(mutex_);
    return toasts_;
  }
  std::vector<StatusTip> tips() {
    std::lock_guard lock(mutex_);
    return tips_;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
    tips_.clear();
    toasts_.clear();
    last_view_.reset();
  }

 private:
  void add(std::string event) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
  }
  std::mutex mutex_;
  std::vector<std::string> events_;
  std::vector<StatusTip> tips_;
  std::vector<Toast> toasts_;
  std::optional<CandidateView> last_view_;
};

}  // namespace kavelune::coordinator::testing
