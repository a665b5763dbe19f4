// kavelune/view/candidate_view.h: what the candidate window shows for one update, as the core
// builds it and the UI thread lays it out. Plain values, owned by whoever holds them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kavelune::view {

// Hit ids of the pager arrows in the candidate window; rows are numbered from 0 within the page,
// so these stay clear of any row.
inline constexpr int32_t kPagerPrevId = 100000;
inline constexpr int32_t kPagerNextId = 100001;

inline constexpr bool is_pager_id(int64_t id) { return id == kPagerPrevId || id == kPagerNextId; }

struct CandidateRow {
  std::string text;
  std::string code;
  std::string label;
  std::string tooltip;
  std::string comment;
  bool free_input = false;
  friend bool operator==(const CandidateRow&, const CandidateRow&) = default;
};

// The inline add-word panel, shown in the candidate window's place.
struct AddWordPanel {
  std::string title;
  std::string hint;
  std::string text;  // the characters to add
  std::string code;  // spaced, or the reason there is none
  friend bool operator==(const AddWordPanel&, const AddWordPanel&) = default;
};

// What the candidate window shows for one update.
struct CandidateView {
  std::string preedit;
  std::string mode_label;
  std::vector<CandidateRow> rows;
  uint32_t preedit_caret = 0;  // bytes into `preedit`, on a character boundary
  uint32_t selected = 0;
  uint32_t page = 1;  // counted from 1
  uint32_t page_count = 1;
  int32_t hover = -1;
  int32_t caret_x = 0, caret_y = 0, caret_height = 0;
  int32_t custom_x = 0, custom_y = 0;
  bool preedit_in_app = true;
  bool caret_valid = false;
  bool fixed_position = false;
  std::optional<AddWordPanel> add_word_panel;  // the panel instead of candidate rows
  friend bool operator==(const CandidateView&, const CandidateView&) = default;
};

}  // namespace kavelune::view
