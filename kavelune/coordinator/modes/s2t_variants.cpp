#include "kavelune/coordinator/modes/s2t_variants.h"

#include "kavelune/base/utf8.h"
#include "kavelune/coordinator/candidate_marks.h"

namespace kavelune::coordinator::modes {

void apply_s2t_variants(std::vector<lexicon::Candidate>& candidates, const lexicon::S2tConverter& converter) {
  const auto& table = converter.char_table();
  if (!table) return;
  for (size_t i = 0; i < candidates.size(); ++i) {
    const lexicon::Candidate& c = candidates[i];
    if (is_command(c) || has_mark(c, Mark::expansion) || c.output_text || decode_utf8(c.text).size() != 1) continue;
    const auto value = table->get(c.text);
    if (!value || !is_valid_utf8(*value)) continue;
    const std::string shown = converter.convert(c.text);
    std::vector<lexicon::Candidate> copies;
    std::string_view rest = *value;
    while (!rest.empty() || copies.empty()) {
      const size_t space = rest.find(' ');
      const std::string_view form = rest.substr(0, space);
      if (!form.empty() && form != shown) {
        lexicon::Candidate copy = c;
        copy.output_text = std::string(form);
        copies.push_back(std::move(copy));
      }
      if (space == std::string_view::npos) break;
      rest.remove_prefix(space + 1);
    }
    const size_t count = copies.size();
    candidates.insert(candidates.begin() + static_cast<std::ptrdiff_t>(i + 1), std::make_move_iterator(copies.begin()),
                      std::make_move_iterator(copies.end()));
    i += count;  // the copies carry a fixed form and are never expanded again
  }
}

}  // namespace kavelune::coordinator::modes
