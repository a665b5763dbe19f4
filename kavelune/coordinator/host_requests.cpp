// Requests of clients that draw the candidate list themselves: clicks, wheel and hover on the
// list, the popup menu and its numeric ids, the candidate context menu, and the commit of the
// current composition.
#include <cstdlib>

#include "kavelune/base/log.h"
#include "kavelune/bridge/push.h"
#include "kavelune/bridge/replies.h"
#include "kavelune/coordinator/config_bundle.h"
#include "kavelune/coordinator/coordinator.h"
#include "kavelune/coordinator/host/host_state.h"
#include "kavelune/coordinator/host/menu_ids.h"
#include "kavelune/coordinator/log_target.h"

namespace kavelune::coordinator {

std::optional<bridge::CommitReply> Coordinator::handle_commit_request(const bridge::CommitRequest& request) {
  const uint16_t echo = static_cast<uint16_t>(request.key & 0xFFFF);
  const uint32_t ch = request.key >> 16;
  std::string text;
  bool chinese = false;
  {
    KeyTurn section = off_road();
    lock_input(section);
    const ConfigBundle& cfg = section.cfg();
    InputState& s = input_;
    if (s.composition.empty()) return std::nullopt;
    const auto [start, end] = page_range(s, cfg);
    std::optional<size_t> index;
    if (ch == ' ' && !s.candidates.empty()) {
      index = highlighted_index(s, cfg);  // what Space commits on the key road
    } else if (ch >= '1' && ch <= '9' && start + (ch - '1') < end) {
      index = start + (ch - '1');  // on the current page
    }
    bool space_may_follow = false;
    if (index) {
      const Candidate c = s.candidates[*index];
      text = convert_s2t_if(s.s2t, s.mode_text) + candidate_output_text(s, c);
      const std::string code = c.code.empty() ? s.composition : c.code;
      if (c.source != lexicon::CandidateSource::association) {
        record_freq(std::nullopt, commit_text_of(s.composition, c), c.text, c.source);
      }
      record_commit_stats(cfg, c.text, static_cast<uint32_t>(code.size()), static_cast<int32_t>(*index), 0);
      space_may_follow = c.source == lexicon::CandidateSource::english;
    } else {
      // Enter, any other key, a digit past the page, or Space without candidates: as typed.
      const std::string typed = raw_commit_text(s);
      record_commit_stats(cfg, typed, static_cast<uint32_t>(typed.size()), -1, 1);
      text = convert_s2t_if(s.s2t, s.mode_text + typed);
      space_may_follow = ch == ' ';
    }
    reset_normal_state(s);
    if (space_may_follow && english_schema_active(cfg)) text += ' ';
    chinese = s.chinese_mode;
  }
  hide_candidates_now();
  {
    std::lock_guard lock(last_commit_mutex_);
    last_self_commit_time_ = std::chrono::steady_clock::now();
  }
  return bridge::CommitReply{std::move(text), std::string(), echo, false, chinese};
}

void Coordinator::report_host_render_failure(uint32_t reason) {
  log::warn(kLogTarget, "host-render 失败上报 reason={}（DLL 退回进程内渲染）", reason);
}

void Coordinator::show_menu_at(int32_t x, int32_t y) {
  std::vector<MenuItem> items = seams_.menu->build_menu_model();
  {
    KeyTurn section = off_road();
    lock_input(section);
    input_.menu_open = true;
    input_.menu_opened_at = now();
  }
  ui().show_menu(MenuRequest{std::move(items), x, y, x, y, 0});
}

// A click on a row commits it as a key selection would, and the reply reaches the focused
// client by push, whatever form it takes (a commit with association or pre-confirm included):
// the page and the row are read under the same lock as the selection, so the row chosen is
// the one the user saw.
std::optional<bridge::KeyAction> Coordinator::mouse_select(int32_t index) {
  if (index < 0) return std::nullopt;
  std::optional<bridge::KeyAction> action;
  bool normal = true;
  {
    KeyTurn section = off_road();
    lock_input(section);
    InputState& s = input_;
    if (s.candidates.empty()) return std::nullopt;
    const ConfigBundle& cfg = section.cfg();
    const auto [start, end] = page_range(s, cfg);
    const size_t at = start + static_cast<size_t>(index);
    if (at >= end || at >= s.candidates.size()) return std::nullopt;
    if (s.exclusive_mode == ExclusiveMode::None) {
      action = select_normal_candidate(s, s.candidates[at], at, cfg);
    } else {
      normal = false;
      action = seams_.modes->select_key_up(s, static_cast<size_t>(index), cfg);
    }
    end_section(section);
  }
  if (std::holds_alternative<bridge::PassThrough>(*action) || std::holds_alternative<bridge::Consumed>(*action)) {
    log::debug(kLogTarget, "mouse_select: 无需推送的 KeyAction {}", action->index());
    return normal ? action : std::nullopt;
  }
  if (!std::holds_alternative<bridge::UpdateComposition>(*action)) {
    std::lock_guard lock(last_commit_mutex_);
    last_self_commit_time_ = std::chrono::steady_clock::now();
  }
  if (parts_.push) bridge::push_commit(*parts_.push, bridge::encode_key_action(*action));
  log::debug(kLogTarget, "mouse_select: 推送 KeyAction {} (row={})", action->index(), index);
  return normal ? action : std::nullopt;
}

void Coordinator::page_candidates_from_ui(int direction) {
  KeyTurn section = off_road();
  lock_input(section);
  InputState& s = input_;
  if (s.candidates.empty()) return;
  if (direction < 0) {
    hover_.store(-1);
    if (s.page == 0) return;
    --s.page;
    s.highlight = 0;
  } else if (!next_page(s, section.cfg())) {
    return;
  }
  notify_ui_update(s);
  end_section(section);
}

void Coordinator::hover_candidate(int32_t region) {
  KeyTurn section = off_road();
  lock_input(section);
  const InputState& s = input_;
  if (s.candidates.empty()) {
    hover_.store(-1);
    return;
  }
  int32_t value = -1;
  if (view::is_pager_id(region)) {
    value = region;
  } else if (region >= 0) {
    const auto [start, end] = page_range(s, section.cfg());
    if (static_cast<size_t>(region) < end - start) value = region;
  }
  if (hover_.exchange(value) == value) return;
  notify_ui_update(s);
  end_section(section);
}

void Coordinator::fit_page(uint32_t rows) {
  KeyTurn section = off_road();
  lock_input(section);
  InputState& s = input_;
  const ConfigBundle& cfg = section.cfg();
  const size_t start = page_range(s, cfg).first;
  const uint32_t was = page_fit_.exchange(rows);
  // Lifting the bound waits for the next page: the window that asked for it is going away.
  if (rows == 0 || rows == was || s.candidates.empty()) return;
  const size_t size = page_size(s, cfg);
  const size_t at = std::min(start + s.highlight, s.candidates.size() - 1);
  s.page = at / size;
  s.highlight = at % size;
  hover_.store(-1);
  notify_ui_update(s);
  end_section(section);
}

void Coordinator::handle_candidate_click(int32_t index) {
  if (index == -2) {
    page_candidates_from_ui(+1);
  } else if (index == -1) {
    page_candidates_from_ui(-1);
  } else if (index >= 0) {
    (void)mouse_select(index);
  }
}

void Coordinator::handle_candidate_scroll(int32_t delta) {
  if (delta == 0) return;
  const int64_t magnitude = std::llabs(static_cast<int64_t>(delta));
  const int64_t steps = magnitude < 120 ? 1 : std::min<int64_t>(magnitude / 120, 5);
  KeyTurn section = off_road();
  lock_input(section);
  InputState& s = input_;
  if (s.candidates.empty()) return;
  const ConfigBundle& cfg = section.cfg();
  bool moved = false;
  for (int64_t i = 0; i < steps && !s.candidates.empty(); ++i) {
    hover_.store(-1);
    if (delta < 0) {
      if (s.more_available && s.page + 2 >= page_count(s, cfg)) fetch_more_candidates(s, cfg);
      size_t next = s.highlight + 1;
      const auto [start, end] = page_range(s, cfg);
      if (next >= end - start) {
        if (s.page + 1 >= page_count(s, cfg)) break;
        ++s.page;
        next = 0;
      }
      s.highlight = next;
    } else {
      if (s.highlight > 0) {
        --s.highlight;
      } else if (s.page == 0) {
        break;
      } else {
        --s.page;
        const auto [start, end] = page_range(s, cfg);
        s.highlight = end - start - 1;
      }
    }
    moved = true;
  }
  if (!moved) return;
  notify_ui_update(s);
  end_section(section);
}

void Coordinator::handle_candidate_hover(int32_t index) {
  if (index == -3) {
    index = view::kPagerNextId;
  } else if (index == -2) {
    index = view::kPagerPrevId;
  } else if (index < 0) {
    index = -1;
  }
  hover_candidate(index);
}

void Coordinator::handle_menu_action_id(uint32_t id) {
  const auto action = host::menu_action_of_id(id);
  if (!action) {
    log::debug(kLogTarget, "handle_menu_action_id: 未知菜单 id {}", id);
    return;
  }
  seams_.menu->run_menu_action(*action);
}

void Coordinator::handle_candidate_context_menu(uint32_t row, std::string_view action) {
  if (row & 0x80000000u) return;
  if (action == "copy") {
    std::string text;
    {
      KeyTurn section = off_road();
      lock_input(section);
      const InputState& s = input_;
      const auto [start, end] = page_range(s, section.cfg());
      const size_t at = start + row;
      if (at < end && at < s.candidates.size()) text = s.candidates[at].text;
    }
    if (!text.empty()) ui().write_clipboard(std::move(text));
    return;
  }
  static constexpr std::array<std::string_view, 5> kOps{"move_top", "move_up", "move_down", "delete", "reset_default"};
  for (size_t op = 0; op < kOps.size(); ++op) {
    if (action == kOps[op]) {
      seams_.menu->candidate_op(static_cast<uint8_t>(op), row);
      return;
    }
  }
  log::debug(kLogTarget, "handle_candidate_context_menu: 未知动作 {}", action);
}

}  // namespace kavelune::coordinator
