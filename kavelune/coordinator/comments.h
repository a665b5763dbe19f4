// kavelune/coordinator/comments.h: the comment of a candidate row or of a bare text,
// rendered from a comment template over the reverse-lookup data and the engines' code indexes.
#pragma once

#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "kavelune/coordinator/comment_template.h"
#include "kavelune/coordinator/core_resources.h"
#include "kavelune/lexicon/candidate.h"

namespace kavelune::engine {
class EngineManager;
}

namespace kavelune::coordinator {

class Coordinator;
struct ConfigBundle;
struct InputState;

// `data` is read-locked by the caller for the whole row build. `code_hints`: pinyin candidates
// may show codes of the hint code table.
RenderedComment render_candidate_comment(engine::EngineManager& engines, const ReverseData& data,
                                         const TemplateSegments& tpl, const lexicon::Candidate& cand, bool code_hints);

// The comment of `text` with template `tpl`: empty unless a placeholder other than `char` found
// something. Takes the reverse data's read lock itself.
std::string render_comment_for_text(engine::EngineManager& engines, CoreResources& res, std::string_view text,
                                    std::string_view tpl);

struct RowHints;

// The comments of one candidate view: the template of the mode and layout as the snapshot
// parsed it, the reverse data read-locked for the life of the object (the whole row build).
// Built with the input mutex held, from the locked state.
class CommentRows {
 public:
  // `cfg`: the snapshot the view is built with; it outlives the object.
  CommentRows(Coordinator& c, const ConfigBundle& cfg, const InputState& s, bool vertical);
  // Trimmed and cut to ui.candidate.comment_max_chars (0: no limit).
  std::string of(const lexicon::Candidate& cand);

 private:
  std::shared_lock<std::shared_mutex> lock_;
  const ReverseData& data_;
  const ConfigBundle& snapshot_;
  const TemplateSegments* tpl_ = nullptr;  // parsed with the snapshot, or `own_tpl_`
  TemplateSegments own_tpl_;                // a special mode's, parsed for this view
  bool code_hints_ = false;
  uint64_t max_chars_ = 0;
  std::shared_ptr<RowHints> hints_;  // the code indexes, fetched once for all rows
};

}  // namespace kavelune::coordinator
