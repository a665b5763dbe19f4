// kavelune/coordinator/learning/word_code.h: the code of an arbitrary word under a scheme, and
// the two ways a user turns recent characters into a user word: the settings program's add-word
// page and the inline add-word panel.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kavelune/coordinator/seams.h"
#include "kavelune/view/ui_sink.h"

namespace kavelune::coordinator {
class Coordinator;
}

namespace kavelune::coordinator::learning {

// A code without separators and its syllable mask (bit p: a syllable begins at byte p; 0 when
// the scheme has no syllables). An empty code: none could be derived.
struct WordCode {
  std::string code;
  uint64_t syllable_mask = 0;
  friend bool operator==(const WordCode&, const WordCode&) = default;
};

// The scheme added words go to: the active one, or a mixed scheme's primary code table.
std::string addword_target_schema(Coordinator& core);

// By the scheme's engine type: English words are their letters in lower case, pinyin words
// their readings, everything else the scheme's encoder rules. Never fails.
WordCode compute_word_code(Coordinator& core, std::string_view schema, std::string_view word);
WordCode compute_word_code(Coordinator& core, std::string_view word);

// The last characters of the commit history, oldest first, at most 20.
std::vector<std::string> recent_commit_chars(Coordinator& core);
// The last `count` of those characters (all of them when fewer), joined.
std::string last_chars(const std::vector<std::string>& chars, size_t count);

// The hotkey action: leaves every mode and hands the last two committed characters, their code
// and the target scheme to the settings program's add-word page (the menu feature's
// `open_settings`; nothing opens in a core without it). Called with the input mutex held.
KeyAction open_add_word_dialog(Coordinator& core, InputState& s);

// The settings program's add-word page with a word and its spaced code, for the target scheme.
void open_add_word_page(Coordinator& core, const std::string& text, const std::string& code);

// The inline panel for the last `count` of `chars` with their code. Called with the input mutex
// held, after every change of the panel.
view::CandidateView add_word_panel_view(Coordinator& core, const InputState& s, const ConfigBundle& cfg,
                                        const std::vector<std::string>& chars, size_t count, const WordCode& code);
void show_inline_add_word_panel(Coordinator& core, const InputState& s, const ConfigBundle& cfg,
                                const std::vector<std::string>& chars, size_t count, const WordCode& code);

}  // namespace kavelune::coordinator::learning
