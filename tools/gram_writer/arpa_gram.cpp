/*
 * Reads an ARPA language model of up to three words per entry and turns it into sorted integer
 * scores under encoded text keys, and also writes a dictionary whose weights come from the same
 * model. The parser stores each word once, and bigrams and trigrams refer to it by its index in
 * the unigram list, so the later steps can use plain arrays indexed by word. Scores are natural
 * logs of how much likelier a word is after its context than by backing off; they are gathered in
 * one map, pruned, then scaled. The dictionary needs only the unigram log probabilities.
 */
#include "tools/gram_writer/arpa_gram.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <unordered_map>

#include "kavelune/base/utf8.h"
#include "kavelune/engine/pinyin/gram_key.h"
#include "kavelune/engine/pinyin/grammar_scorer.h"

namespace kavelune::tools {
namespace {

constexpr size_t kMaxChars = 3;  // the scorer's context and word keys
constexpr double kRearPenalty = 6.0;

// Runs of blanks give no empty fields. The results are views into the line, so they hold only as
// long as its text does.
std::vector<std::string_view> split_ws(std::string_view line) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

// The whole field must be a number: "1.5x" fails although its start parses.
bool parse_double(std::string_view s, double& out) {
  const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc{} && ptr == s.data() + s.size();
}

// The characters of a word, as views into it.
std::vector<std::string_view> chars_of(std::string_view word) {
  std::vector<std::string_view> out;
  for (size_t i = 0; i < word.size();) {
    const size_t len = code_point_at(word, i).length;
    out.push_back(word.substr(i, len));
    i += len;
  }
  return out;
}

std::string join(const std::vector<std::string_view>& chars, size_t from, size_t to) {
  std::string out;
  for (size_t i = from; i < to; ++i) out += chars[i];
  return out;
}

std::string encode(std::string_view text) {
  std::string key;
  engine::pinyin::encode_gram_key(text, kMaxChars, key);
  return key;
}

// Markers get no characters in collocation_entries, so its emptiness checks keep them out of
// contexts and words alike.
bool is_marker(std::string_view word) { return word == "<s>" || word == "</s>" || word == "<unk>"; }

}  // namespace

// Stops at the first malformed line and names its number. The unigram section has to come before
// the higher orders, since their words are looked up among the ids given so far.
Result<ArpaModel> parse_arpa(std::string_view text) {
  ArpaModel model;
  std::unordered_map<std::string, uint32_t> ids;
  const auto id_of = [&](std::string_view w) -> std::optional<uint32_t> {
    const auto it = ids.find(std::string(w));
    if (it == ids.end()) return std::nullopt;
    return it->second;
  };
  int order = 0;
  size_t line_no = 0;
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    // A last line without a newline leaves the text empty, which ends the loop.
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    ++line_no;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    if (line.front() == '\\') {
      if (line == "\\data\\" || line == "\\end\\") {
        // Order 0 makes the loop pass over the count lines that follow the data header.
        order = 0;
      } else if (line.size() == 9 && line.substr(2) == "-grams:" && line[1] >= '1' && line[1] <= '9') {
        order = line[1] - '0';
      } else {
        return fail("line {}: unknown section {}", line_no, line);
      }
      continue;
    }
    if (order == 0 || order > 3) continue;  // the counts, or orders the scorer cannot use
    const auto f = split_ws(line);
    const size_t n = static_cast<size_t>(order);
    // A line is the log probability, the n words and an optional back-off weight, so a bigram has
    // 3 or 4 fields. A missing weight stays 0, which is a factor of 10^0 = 1.
    if (f.size() != n + 1 && f.size() != n + 2) return fail("line {}: expected {} words", line_no, n);
    double logp = 0, bow = 0;
    if (!parse_double(f[0], logp) || (f.size() == n + 2 && !parse_double(f[n + 1], bow))) {
      return fail("line {}: bad number", line_no);
    }
    if (order == 1) {
      // The id is the list's size before the push, hence the word's own index; rejecting
      // duplicates keeps the two in step.
      const auto [it, added] = ids.emplace(std::string(f[1]), static_cast<uint32_t>(model.unigrams.size()));
      if (!added) return fail("line {}: {} listed twice", line_no, f[1]);
      model.unigrams.push_back({std::string(f[1]), logp, bow});
      continue;
    }
    std::array<uint32_t, 3> w{};
    for (size_t i = 0; i < n; ++i) {
      const auto id = id_of(f[1 + i]);
      if (!id) return fail("line {}: {} is not a unigram", line_no, f[1 + i]);
      w[i] = *id;
    }
    if (order == 2) {
      model.bigrams.push_back({w[0], w[1], logp});
    } else {
      model.trigrams.push_back({w[0], w[1], w[2], logp});
    }
  }
  if (model.unigrams.empty()) return fail("no unigrams");
  return model;
}

// Bigrams are averaged over all histories that share a character suffix, as the keys hold
// characters and not word bounds. Trigrams then add the contexts that reach past their middle
// word. Pruning must wait until both are in the map, because it compares entries with each other.
std::vector<std::pair<std::string, int32_t>> collocation_entries(const ArpaModel& model,
                                                                 const CollocationOptions& options) {
  const auto& uni = model.unigrams;
  const size_t n_words = uni.size();
  std::vector<double> p(n_words), bow(n_words);
  std::vector<std::vector<std::string_view>> chars(n_words);
  for (size_t i = 0; i < n_words; ++i) {
    // ARPA logs are base 10; from here on probabilities are plain and the scores natural logs.
    p[i] = std::pow(10.0, uni[i].logp);
    bow[i] = std::pow(10.0, uni[i].bow);
    if (!is_marker(uni[i].word)) chars[i] = chars_of(uni[i].word);
  }

  // Context suffixes: for each, the occurrence mass of the words ending in it and their
  // back-off weights weighted by it.
  std::unordered_map<std::string, uint32_t> suffix_ids;
  std::vector<std::string> suffix_text;
  std::vector<double> mass, bow_mass;
  std::vector<std::array<uint32_t, kMaxChars>> suffixes_of(n_words);
  std::vector<uint8_t> suffix_count(n_words, 0);
  for (size_t h = 0; h < n_words; ++h) {
    const auto& c = chars[h];
    // A word of four characters ABCD counts towards the suffixes D, CD and BCD.
    for (size_t j = 1; j <= std::min(kMaxChars, c.size()); ++j) {
      std::string s = join(c, c.size() - j, c.size());
      const auto [it, added] = suffix_ids.emplace(s, static_cast<uint32_t>(suffix_text.size()));
      if (added) {
        suffix_text.push_back(std::move(s));
        mass.push_back(0);
        bow_mass.push_back(0);
      }
      mass[it->second] += p[h];
      bow_mass[it->second] += p[h] * bow[h];
      suffixes_of[h][suffix_count[h]++] = it->second;
    }
  }

  // Σ π(h) · (P(w | h) / P(w) − bow(h)) per (suffix, word), gathered unnormalised and summed
  // after one sort.
  std::vector<std::pair<uint64_t, double>> sums;
  sums.reserve(model.bigrams.size() * 2);
  // Per encoded key: the value before scaling, the probability of the events it scores and how
  // many characters of it are context (0 for an end marker).
  struct Kept {
    double value = 0;
    double mass = 0;
    uint8_t context = 0;
  };
  std::unordered_map<std::string, Kept> best;
  const auto keep = [&](std::string key, double value, double mass, size_t context) {
    // Written as a negation so that a NaN is refused too.
    if (!(value > 0) || value < options.min_value) return;
    auto [it, added] = best.emplace(std::move(key), Kept{value, mass, static_cast<uint8_t>(context)});
    if (!added) {
      it->second.mass += mass;
      // Different words can share a key once cut to kMaxChars. Their masses add up and the larger
      // value wins: 0.5 with mass 0.01 and 0.8 with mass 0.02 become 0.8 with mass 0.03.
      if (value > it->second.value) it->second = {value, it->second.mass, static_cast<uint8_t>(context)};
    }
  };
  for (const auto& g : model.bigrams) {
    const double pwh = std::pow(10.0, g.logp);
    if (uni[g.w].word == "</s>") {
      if (options.sentence_end && !chars[g.h].empty() && chars[g.h].size() <= kMaxChars) {
        // With P(end | h) = 0.2, a back-off weight of 0.5 and P(end) = 0.1 the value is ln(0.2 /
        // 0.05) = ln 4, about 1.386.
        keep(encode(uni[g.h].word) + "$", std::log(pwh / (bow[g.h] * p[g.w])), p[g.h] * pwh, 0);
      }
      continue;
    }
    if (chars[g.h].empty() || chars[g.w].empty()) continue;
    // For P(h) = 0.01, P(w | h) = 0.02, P(w) = 0.001 and a back-off weight of 0.5 this is 0.01 ·
    // (20 − 0.5) = 0.195.
    const double contribution = p[g.h] * (pwh / p[g.w] - bow[g.h]);
    for (size_t j = 0; j < suffix_count[g.h]; ++j) {
      // The suffix id fills the high half and the word the low half, so sorting puts equal pairs
      // side by side, which the summing loop relies on.
      sums.emplace_back(static_cast<uint64_t>(suffixes_of[g.h][j]) << 32 | g.w, contribution);
    }
  }
  std::sort(sums.begin(), sums.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (size_t i = 0; i < sums.size();) {
    const uint64_t pair = sums[i].first;
    double sum = 0;
    for (; i < sums.size() && sums[i].first == pair; ++i) sum += sums[i].second;
    const auto s = static_cast<uint32_t>(pair >> 32);
    const auto w = static_cast<uint32_t>(pair & 0xFFFFFFFFu);
    // Unseen histories contribute exactly their back-off share, so only the seen ones need a
    // correction. If the h above is the suffix's only word, bow_mass is 0.005 and the ratio 1 +
    // 0.195 / 0.005 = 40, the same as 0.02 / (0.5 · 0.001).
    const double ratio = 1 + sum / bow_mass[s];
    if (ratio <= 0) continue;
    const auto& wc = chars[w];
    // P(s, w) = Σ P(h) · P(w | h) over every h ending in s, the unseen pairs backing off.
    keep(encode(suffix_text[s]) + encode(join(wc, 0, std::min(kMaxChars, wc.size()))), std::log(ratio),
         p[w] * bow_mass[s] * ratio, chars_of(suffix_text[s]).size());
  }

  // P(b | a) for the probability of a trigram's history.
  std::unordered_map<uint64_t, double> bigram_p;
  // Only the pruning reads a trigram's mass, so the table is built just for it.
  if (options.trigrams && options.min_loss > 0) {
    bigram_p.reserve(model.bigrams.size());
    for (const auto& g : model.bigrams) bigram_p.emplace(uint64_t{g.h} << 32 | g.w, std::pow(10.0, g.logp));
  }
  if (options.trigrams) {
    for (const auto& g : model.trigrams) {
      const auto& a = chars[g.a];
      const auto& b = chars[g.b];
      const auto& w = chars[g.w];
      // A middle word of kMaxChars characters fills the context alone and leaves no room for any
      // of the word before it.
      if (a.empty() || b.empty() || w.empty() || b.size() >= kMaxChars) continue;
      const double pw_ab = std::pow(10.0, g.logp);
      const double value = std::log(pw_ab / (bow[g.b] * p[g.w]));
      double mass = 0;
      if (options.min_loss > 0) {
        // The mass is P(a) · P(b | a) · P(w | a, b); a history without a bigram of its own takes
        // P(b | a) from the back-off.
        const auto it = bigram_p.find(uint64_t{g.a} << 32 | g.b);
        mass = p[g.a] * (it != bigram_p.end() ? it->second : bow[g.a] * p[g.b]) * pw_ab;
      }
      const std::string word_key = encode(join(w, 0, std::min(kMaxChars, w.size())));
      // Only the suffixes that reach into the word before the last: the shorter ones are the
      // last word's own and were measured above.
      for (size_t j = b.size() + 1; j <= std::min(kMaxChars, a.size() + b.size()); ++j) {
        // With two characters in a and one in b, j runs over 2 and 3 and takes the last one, then
        // both characters of a.
        const size_t from_a = j - b.size();
        keep(encode(join(a, a.size() - from_a, a.size()) + join(b, 0, b.size())) + word_key, value, mass, j);
      }
    }
  }

  // Relative-entropy pruning: an entry goes when what the model loses in likelihood without it,
  // the probability of the events it scores times how far its value falls to the best of the
  // entries the scorer reads beside it (a shorter context suffix or word prefix), is below
  // min_loss. Each entry is judged against the whole model, not against what is left of it.
  if (options.min_loss > 0) {
    std::vector<decltype(best)::iterator> drop;
    std::vector<size_t> bounds;
    for (auto it = best.begin(); it != best.end(); ++it) {
      const std::string& key = it->first;
      const Kept& kept = it->second;
      // Stays 0 for end markers and for entries without a shorter neighbour, whose whole value
      // then counts as lost.
      double fallback = 0;
      if (kept.context > 0) {
        bounds.clear();
        size_t at = 0;
        // Encoded characters vary in length, so the key is cut only at these byte offsets.
        for (; at < key.size(); at += engine::pinyin::gram_char_length(static_cast<uint8_t>(key[at])))
          bounds.push_back(at);
        bounds.push_back(key.size());
        const size_t n = bounds.size() - 1;
        const size_t split = std::min<size_t>(kept.context, n);
        // Each candidate keeps the last context character and the first word character. For ABCD
        // with two context characters these are ABC, BCD and BC; the full key is skipped, as it
        // would always cancel itself.
        for (size_t from = 0; from < split; ++from) {
          for (size_t to = split + 1; to <= n; ++to) {
            if (from == 0 && to == n) continue;
            const auto other = best.find(key.substr(bounds[from], bounds[to] - bounds[from]));
            if (other != best.end()) fallback = std::max(fallback, other->second.value);
          }
        }
      }
      // A mass of 0.0002 and a value of 3.689 beside a neighbour of 3.0 lose about 0.00014, so a
      // min_loss of 0.0002 drops the entry; without the neighbour it loses 0.00074 and stays.
      if (kept.mass * std::max(0.0, kept.value - fallback) < options.min_loss) drop.push_back(it);
    }
    // Erasing from an unordered_map invalidates only the erased iterator, so the others in the
    // list stay valid.
    for (const auto& it : drop) best.erase(it);
  }

  std::vector<std::pair<std::string, int32_t>> out;
  out.reserve(best.size());
  for (auto& [key, kept] : best) {
    const double value = kept.value;
    const bool end = !key.empty() && key.back() == '$';
    const double stored = options.scale * value + options.offset + (end ? kRearPenalty : 0);
    // Four decimals in fixed point: at scale 1 and offset 0, ln 40 is stored as 36889, and an end
    // marker of ln 4 as 73863 with its 6 added.
    const double units = std::round(stored * 10000);
    if (units <= 0) continue;
    // Clamped before the cast, since converting a double outside the int32 range is undefined.
    out.emplace_back(key, static_cast<int32_t>(std::min(units, 2147483647.0)));
  }
  // The map's order is unspecified; sorting by key makes the output order independent of it.
  std::sort(out.begin(), out.end());
  return out;
}

// Each list line is a word, its code and an optional number. Lines with fewer than two fields and
// words the model lacks are left out.
std::string word_list_dictionary(const ArpaModel& model, std::string_view word_list, std::string_view name) {
  constexpr double kWeightScale = 242154693.0;
  std::unordered_map<std::string_view, double> logp;
  for (const auto& u : model.unigrams) {
    if (!is_marker(u.word)) logp.emplace(u.word, u.logp);
  }
  std::string out = "# Generated by kv_gram_writer from a word list and the unigrams of its language model.\n---\nname: ";
  out += name;
  out += "\nversion: \"1\"\ncolumns: [text, code, weight]\n...\n";
  while (!word_list.empty()) {
    const size_t nl = word_list.find('\n');
    std::string_view line = word_list.substr(0, nl);
    word_list = nl == std::string_view::npos ? std::string_view{} : word_list.substr(nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const auto f = split_ws(line);
    if (f.size() < 2) continue;
    const auto it = logp.find(f[0]);
    if (it == logp.end()) continue;
    double lp = it->second;
    double share = 0;
    // The third field is a base 10 log added to the word's own: −3 with −0.301 gives a probability
    // of about 0.0005. One that does not parse changes nothing.
    if (f.size() >= 3 && parse_double(f[2], share)) lp += share;
    // A log probability of −5 gives 2422; very rare words would round to 0 and are raised to 1.
    const double weight = std::max(1.0, std::round(std::pow(10.0, lp) * kWeightScale));
    std::string syllables(f[1]);
    // The code ni'hao is written as "ni hao"; the columns are split by tabs, so the space stays
    // inside its field.
    std::replace(syllables.begin(), syllables.end(), '\'', ' ');
    out += f[0];
    out += '\t';
    out += syllables;
    out += '\t';
    out += std::to_string(static_cast<int64_t>(std::min(weight, 2147483647.0)));
    out += '\n';
  }
  return out;
}

}  // namespace kavelune::tools
