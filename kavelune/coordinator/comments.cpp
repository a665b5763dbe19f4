/*
 * Renders comment templates for candidate rows and for bare texts, each through a resolver that
 * turns a template placeholder into text. The resolvers draw on the reverse-lookup data, the
 * candidate itself and code indexes that are fetched late and kept in a RowHints. A view builds
 * one CommentRows, which picks the template and takes the read lock, and then calls of() for its
 * rows. The single-candidate function relies on its caller's lock, while the bare-text function
 * parses its template and locks on each call.
 */
#include "kavelune/coordinator/comments.h"

#include "kavelune/base/utf8.h"
#include "kavelune/coordinator/config_bundle.h"
#include "kavelune/coordinator/coordinator.h"
#include "kavelune/coordinator/mode_presentation.h"
#include "kavelune/engine/code_hints.h"
#include "kavelune/engine/engine_manager.h"

namespace kavelune::coordinator {

namespace {

// True when the first code point spans the whole text, so both the empty text and a word of two
// characters give false.
bool one_character(std::string_view text) { return !text.empty() && code_point_at(text, 0).length == text.size(); }

std::vector<std::string> split_spaces(std::string_view text) {
  std::vector<std::string> out;
  size_t start = 0;
  // The bound is inclusive so that a text ending in a space leaves start at its size, where substr
  // still gives an empty word and the loop ends. Runs of spaces add no empty words: "ni  hao "
  // gives "ni" and "hao".
  while (start <= text.size()) {
    const size_t space = text.find(' ', start);
    const std::string_view word = text.substr(start, space == std::string_view::npos ? std::string_view::npos : space - start);
    if (!word.empty()) out.emplace_back(word);
    if (space == std::string_view::npos) break;
    start = space + 1;
  }
  return out;
}

// The code cut at the syllable starts the mask marks (bit i: a syllable starts at byte i).
std::vector<std::string> syllables_of(std::string_view code, uint64_t mask) {
  // With code "nihao" and bits 0 and 2 set the result is "ni", "hao". Bit 0 is not looked at,
  // since the first syllable starts at 0 anyway; a mask of 0 gives the whole code as one syllable.
  std::vector<std::string> out;
  size_t start = 0;
  // The mask has 64 bits and a shift by 64 or more is undefined, so a longer code keeps all that
  // follows its last marked start in the final piece.
  const size_t limit = std::min<size_t>(code.size(), 64);
  for (size_t i = 1; i < limit; ++i) {
    if (mask & (uint64_t{1} << i)) {
      out.emplace_back(code.substr(start, i - start));
      start = i;
    }
  }
  out.emplace_back(code.substr(start));
  return out;
}

// Syllables the caller passes win, as they are what was typed for this candidate. Without them the
// engines are asked for the text's pinyin, and if that is empty too the readings come from the
// pinyin data alone.
std::string readings(engine::EngineManager& engines, const ReverseData& data, std::string_view text,
                     std::optional<std::vector<std::string>> syllables) {
  if (!syllables) {
    const std::string pinyin = engines.pinyin_of(text);
    if (!pinyin.empty()) syllables = split_spaces(pinyin);
  }
  if (syllables) return lexicon::pinyin_readings_of_text(data.pinyin, text, std::span<const std::string>(*syllables));
  return lexicon::pinyin_readings_of_text(data.pinyin, text);
}

}  // namespace

// The code indexes the code placeholders read, each fetched from the manager on first use and
// kept for the rows of one view: a page asks on every row. The manager keeps each index's
// answers across views, and the rows of one key mostly come back on the next.
struct RowHints {
  engine::EngineManager& engines;
  std::optional<std::shared_ptr<engine::CodeHintAnswers>> primary;  // null: no primary code table
  std::optional<std::shared_ptr<engine::CodeHintAnswers>> scheme;   // null: the scheme shows no code hints

  // The longest code of `text` in the primary code table.
  std::string longest(std::string_view text) {
    // The outer optional records that the manager was asked, the pointer inside what it answered.
    // A null answer is kept as well, so a missing table is not asked for again on the next row.
    if (!primary) {
      const std::string id = engines.primary_codetable();
      primary = id.empty() ? nullptr : engines.code_hint_answers(id);
    }
    return *primary ? (*primary)->longest(text) : std::string();
  }
  // Every code of `text` in the active scheme's hint table, joined with "/".
  std::string joined(std::string_view text) {
    if (!scheme) {
      const std::string id = engines.hint_codetable_schema();
      scheme = id.empty() ? nullptr : engines.code_hint_answers(id);
    }
    return *scheme ? (*scheme)->joined(text) : std::string();
  }
};

namespace {

// A separator from the template replaces each "/": "ab/abc" with ", " becomes "ab, abc". An empty
// argument is still an argument and joins the codes with nothing between them.
std::string code_all(RowHints& hints, std::string_view text, const std::optional<std::string>& sep) {
  std::string codes = hints.joined(text);
  if (!sep) return codes;
  std::string out;
  for (char ch : codes) {
    if (ch == '/') {
      out += *sep;
    } else {
      out.push_back(ch);
    }
  }
  return out;
}

// The placeholders both renderings share; none for a name the caller decides itself.
std::optional<PlaceholderValue> shared_value(const ReverseData& data, std::string_view text,
                                             const TemplateAlternative& alt) {
  switch (alt.known) {
    case PlaceholderName::chaizi:
      // A word gives an empty string here, which the renderer treats as no value, so the next
      // alternative is tried. Only chaizi_all accepts texts of several characters.
      return PlaceholderValue{one_character(text) ? lexicon::chaizi_of_text(data.chaizi, text, "") : std::string()};
    case PlaceholderName::chaizi_all:
      return PlaceholderValue{lexicon::chaizi_of_text(data.chaizi, text, alt.argument ? *alt.argument : " ")};
    case PlaceholderName::chaizi_code:
      return PlaceholderValue{one_character(text) ? lexicon::chaizi_of_char(data.chaizi, text) : std::string()};
    default:
      return std::nullopt;
  }
}

}  // namespace

namespace {

RenderedComment render_row(RowHints& hints, const ReverseData& data, const TemplateSegments& tpl,
                           const lexicon::Candidate& cand, bool code_hints) {
  engine::EngineManager& engines = hints.engines;
  const std::string_view text = cand.text;
  const bool pinyin_source = cand.source == lexicon::CandidateSource::pinyin;
  // Called for one alternative after another until one gives text: in "${code_hint|code}" the code
  // table is asked only when the candidate carries no hint of its own.
  return render_comment_template(tpl, [&](const TemplateAlternative& alt) -> PlaceholderValue {
    switch (alt.known) {
      case PlaceholderName::chaizi:
      case PlaceholderName::chaizi_all:
      case PlaceholderName::chaizi_code:
        // The dereference relies on shared_value answering exactly these three names; a name added
        // to these cases must be added there too.
        return *shared_value(data, text, alt);
      case PlaceholderName::code:
        // An empty value, not an unknown one: the alternative is skipped and a group around it can
        // vanish, whereas unknown would print the name.
        if (!code_hints || !pinyin_source) return {};
        return {hints.longest(text)};
      case PlaceholderName::code_all:
        if (!code_hints || !pinyin_source) return {};
        return {code_all(hints, text, alt.argument)};
      case PlaceholderName::code_hint:
        return {cand.code_hint};
      case PlaceholderName::dict:
        return {lexicon::lookup_comments(data.comment_sources, text, cand.code)};
      case PlaceholderName::pinyin: {
        std::optional<std::vector<std::string>> syllables;
        // Only a pinyin candidate's code can be cut into syllables, and only with a mask.
        // Otherwise syllables stays unset and readings() finds them itself.
        if (pinyin_source && !cand.code.empty() && cand.syllable_mask != 0) syllables = syllables_of(cand.code, cand.syllable_mask);
        return {readings(engines, data, text, std::move(syllables))};
      }
      case PlaceholderName::char_:
      case PlaceholderName::other:
        break;
    }
    // A row has no value for `char`, so it shows as "${char}" like any unrecognised name. That
    // counts as produced text: later alternatives are not tried and an enclosing group is shown.
    return {std::nullopt, true};
  });
}

}  // namespace

RenderedComment render_candidate_comment(engine::EngineManager& engines, const ReverseData& data,
                                         const TemplateSegments& tpl, const lexicon::Candidate& cand, bool code_hints) {
  // These hints last for one call, so the indexes are requested from the manager again for each
  // candidate; CommentRows shares one set among its rows.
  RowHints hints{engines, std::nullopt, std::nullopt};
  return render_row(hints, data, tpl, cand, code_hints);
}

std::string render_comment_for_text(engine::EngineManager& engines, CoreResources& res, std::string_view text,
                                    std::string_view tpl) {
  if (text.empty()) return {};
  // Held until the function returns, because `data` is a reference into the guarded resources and
  // the resolver reads it throughout the rendering.
  std::shared_lock lock(res.reverse_mutex);
  const ReverseData& data = res.reverse;
  RowHints hints{engines, std::nullopt, std::nullopt};
  // RenderedComment::produced cannot serve here, since `char` and unknown names set it too. With
  // "${char} ${pinyin}" and no reading, the rendered text is the character alone, this stays false
  // and the result is empty.
  bool real_value = false;
  const RenderedComment r = render_comment_template(parse_comment_template(tpl), [&](const TemplateAlternative& alt) {
    PlaceholderValue v;
    if (alt.known == PlaceholderName::char_) return PlaceholderValue{std::string(text)};
    if (auto shared = shared_value(data, text, alt)) {
      v = *shared;
    } else if (alt.known == PlaceholderName::code) {
      v.text = hints.longest(text);
    } else if (alt.known == PlaceholderName::code_all) {
      v.text = code_all(hints, text, alt.argument);
    } else if (alt.known == PlaceholderName::dict) {
      v.text = lexicon::lookup_comments(data.comment_sources, text, "");
    } else if (alt.known == PlaceholderName::pinyin) {
      v.text = readings(engines, data, text, std::nullopt);
    } else {
      v.unknown = true;
    }
    if (v.text && !v.text->empty()) real_value = true;
    return v;
  });
  return real_value ? std::string(trim(r.text)) : std::string();
}

// lock_ is declared first, so it is taken before the other members are set up and released after
// they are gone. The template is chosen in rising priority: the mode's slot, then a mix row, then
// the mode's own overlay.
CommentRows::CommentRows(Coordinator& c, const ConfigBundle& cfg_bundle, const InputState& s, bool vertical)
    : lock_(c.resources().reverse_mutex),
      data_(c.resources().reverse),
      snapshot_(cfg_bundle),
      hints_(std::make_shared<RowHints>(RowHints{c.engines(), std::nullopt, std::nullopt})) {
  const config::Config& cfg = snapshot_.config;
  const size_t side = vertical ? 1 : 0;
  const ModeComments mode = mode_comments(mode_view(s));
  tpl_ = &snapshot_.comment_templates[mode.slot][side];
  // A row number past the parsed mix templates leaves the slot's template in place.
  if (mode.mix_row && *mode.mix_row < snapshot_.mix_comment_templates.size()) {
    tpl_ = &snapshot_.mix_comment_templates[*mode.mix_row][side];
  }
  // The scheme's overlay came with the mode, not with the configuration, so it is parsed here.
  if (mode.own && (*mode.own)[side]) {
    own_tpl_ = parse_comment_template(*(*mode.own)[side]);
    // tpl_ now points into this object, so it is valid only while the object stays where it was
    // built.
    tpl_ = &own_tpl_;
  }
  code_hints_ = cfg.schema.pinyin.show_code_hint || mode.code_hints;
  max_chars_ = cfg.ui.candidate.comment_max_chars;
}

std::string CommentRows::of(const lexicon::Candidate& cand) {
  // An empty template can produce nothing, so no index or dictionary is consulted.
  if (tpl_->empty()) return {};
  RenderedComment rendered = render_row(*hints_, data_, *tpl_, cand, code_hints_);
  // A comment that starts and ends with a visible ASCII character (a code, mostly) is its own
  // trim: every row would decode it whole to find no space.
  const auto visible_ascii = [](char ch) { return ch > ' ' && ch < 0x7f; };
  std::string text = rendered.text.empty() || (visible_ascii(rendered.text.front()) && visible_ascii(rendered.text.back()))
                         ? std::move(rendered.text)
                         : std::string(trim(rendered.text));
  if (max_chars_ != 0) {
    size_t bytes = 0;
    // Counts code points and adds up their bytes, so the cut never splits a character: a limit of
    // 2 on three 3-byte characters keeps 6 bytes. A shorter text ends the loop first and stays
    // whole. Trimming came before, so leading blanks do not use up the limit.
    for (uint64_t n = 0; n < max_chars_ && bytes < text.size(); ++n) bytes += code_point_at(text, bytes).length;
    text.resize(bytes);
  }
  return text;
}

}  // namespace kavelune::coordinator
