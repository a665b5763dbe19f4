/*
 * Builds a set of Chinese-script characters from a list and decides whether a text stays within
 * it. covers() is the authority; the slots of a Remembered and the marks of code tables only save
 * asking it again. The slots belong to one set object and are wiped when it is assigned, while
 * marks live elsewhere and are matched by serial. A Remembered holds the slots' mutex for its
 * life, so a thread must drop one before taking another from the same set.
 */
#include "kavelune/coordinator/common_chars.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "kavelune/base/file.h"
#include "kavelune/base/utf8.h"
#include "kavelune/lexicon/candidate.h"
#include "kavelune/lexicon/system_dict.h"

namespace kavelune::coordinator {
namespace {

// Relaxed order is enough, since the counter only has to hand out distinct numbers and publishes
// no other data. The first serial is 1.
uint32_t next_serial() {
  static std::atomic<uint32_t> last{0};
  uint32_t serial = last.fetch_add(1, std::memory_order_relaxed) + 1;
  // After four thousand million sets a serial comes round again; 0 stays "no test".
  if (serial == 0) serial = last.fetch_add(1, std::memory_order_relaxed) + 1;
  return serial;
}

// from_text() keeps only Chinese-script characters, so none of these can be listed; counting them
// in covers() is what makes it refuse them.
bool is_private_use(char32_t c) {
  return (c >= 0xE000 && c <= 0xF8FF) || (c >= 0xF0000 && c <= 0xFFFFD) || (c >= 0x100000 && c <= 0x10FFFD);
}

}  // namespace

// The ideographic space U+3000 and the full-width comma U+FF0C lie outside these ranges, so
// punctuation neither enters a set nor counts against a text.
bool is_chinese_script(char32_t c) {
  return (c >= 0x2E80 && c <= 0x2EFF) || (c >= 0x2F00 && c <= 0x2FDF) || (c >= 0x31C0 && c <= 0x31EF) ||
         (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0x20000 && c <= 0x323AF);
}

struct CommonChars::Remembered::Memo {
  // A cleared slot has tag 0, which matches no probe, because a probe's tag includes a length of
  // at least 1 shifted left.
  void clear() { std::fill(slots.begin(), slots.end(), Slot{}); }

  std::mutex mutex;
  std::vector<Slot> slots;  // kSlots once asked
};

CommonChars::CommonChars() : memo_(std::make_unique<Remembered::Memo>()), serial_(next_serial()) {}
// The serial is shared because the characters are the same, so marks made for the original hold
// for the copy.
CommonChars::CommonChars(const CommonChars& other)
    : chars_(other.chars_), bmp_(other.bmp_), memo_(std::make_unique<Remembered::Memo>()), serial_(other.serial_) {}
CommonChars::CommonChars(CommonChars&& other)
    : chars_(std::move(other.chars_)),
      bmp_(other.bmp_),
      memo_(std::make_unique<Remembered::Memo>()),
      serial_(other.serial_) {
  // The emptied set answers otherwise.
  other.serial_ = next_serial();
}
// Defaulted here and not in the header, because unique_ptr can delete a Memo only where the type
// is complete.
CommonChars::~CommonChars() = default;

CommonChars& CommonChars::operator=(const CommonChars& other) {
  if (this == &other) return *this;
  chars_ = other.chars_;
  bmp_ = other.bmp_;
  serial_ = other.serial_;
  std::lock_guard lock(memo_->mutex);
  // The slots carry no serial, so answers from the old characters would otherwise be taken for the
  // new set's.
  memo_->clear();
  return *this;
}

CommonChars& CommonChars::operator=(CommonChars&& other) {
  if (this == &other) return *this;
  chars_ = std::move(other.chars_);
  bmp_ = other.bmp_;
  serial_ = other.serial_;
  other.serial_ = next_serial();
  std::lock_guard lock(memo_->mutex);
  memo_->clear();
  return *this;
}

CommonChars::Remembered::Remembered(const CommonChars& set, Memo& memo)
    : set_(set), memo_(memo), lock_(memo.mutex) {
  // Runs with the mutex already held. The 16384 slots of 24 bytes, 384 KiB, are allocated only for
  // a set that is asked this way; the size never changes afterwards, so slots_ stays valid.
  if (memo_.slots.empty()) memo_.slots.resize(kSlots);
  slots_ = memo_.slots.data();
}

CommonChars::Remembered CommonChars::remembered() const { return Remembered(*this, *memo_); }

std::shared_ptr<const lexicon::TextTest> CommonChars::table_test() const {
  // The test owns its copy, so it may outlive this set and does not see a later assignment.
  // Sharing it by pointer keeps copies of the lambda cheap.
  auto copy = std::make_shared<const CommonChars>(*this);
  return std::make_shared<const lexicon::TextTest>(
      lexicon::TextTest{serial_, [copy](std::string_view text) { return copy->covers(text); }});
}

// `remembered` must come from this same set, as the fallback asks it and not this object.
bool CommonChars::covers_candidate(const lexicon::Candidate& c, uint64_t text_hash, Remembered& remembered) const {
  if (const auto answer = lexicon::marked_answer(c.text_mark, text_hash, serial_)) return *answer;
  return remembered.covers(c.text, text_hash);
}

bool CommonChars::Remembered::answer_afresh(std::string_view text, Slot& slot, const Slot& probe) {
  const bool answer = set_.covers(text);
  slot = probe;
  // Bit 0 is free in the probe because the length is shifted left by one. A 6-byte text has 12 in
  // the low bits, stored as 13 when covered.
  slot.tag |= answer ? 1 : 0;
  return answer;
}

CommonChars CommonChars::load(const std::filesystem::path& path) {
  const auto text = read_file(path);
  if (!text || !is_valid_utf8(*text)) return {};
  return from_text(*text);
}

CommonChars CommonChars::from_text(std::string_view text) {
  CommonChars set;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = trim(line);
    // Tested after trimming, so an indented "#" also starts a comment line. Further along a line
    // "#" is skipped like any other character, and the Chinese characters behind it are still
    // taken.
    if (line.empty() || line.front() == '#') continue;
    for (size_t i = 0; i < line.size();) {
      const CodePointAt at = code_point_at(line, i);
      if (is_chinese_script(at.value)) {
        set.chars_.insert(at.value);
        // The bitmap ends at U+FFFF; a character such as U+20000 is found in chars_ alone, which
        // holds the whole set.
        if (at.value < set.bmp_.size()) set.bmp_.set(at.value);
      }
      i += at.length;
    }
  }
  return set;
}

bool CommonChars::covers(std::string_view text) const {
  if (text.empty()) return false;
  // Asked for every candidate of every key: the three-byte form that holds nearly every
  // Chinese character is read here, and only the rarer forms go through the full decoder.
  const auto counts = [](char32_t c) { return is_chinese_script(c) || is_private_use(c); };
  for (size_t i = 0; i < text.size();) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 < 0x80) {
      ++i;
      continue;
    }
    // E0 and ED are left to the full decoder because some of their second bytes form overlong
    // sequences or surrogates, which the plain bit arithmetic would accept.
    if (b0 >= 0xE1 && b0 <= 0xEF && b0 != 0xED && i + 2 < text.size()) {
      const auto b1 = static_cast<unsigned char>(text[i + 1]), b2 = static_cast<unsigned char>(text[i + 2]);
      if ((b1 & 0xC0) == 0x80 && (b2 & 0xC0) == 0x80) {
        // For example E7 9A 84 gives 0x7000 + 0x680 + 0x4 = U+7684.
        const char32_t c = (char32_t{b0} & 0x0F) << 12 | (char32_t{b1} & 0x3F) << 6 | (char32_t{b2} & 0x3F);
        i += 3;
        // The bitmap is asked first, so the range checks run only for characters that are not
        // listed.
        if (!bmp_.test(c) && counts(c)) return false;
        continue;
      }
    }
    const CodePointAt at = code_point_at(text, i);
    i += at.length;
    if (!counts(at.value)) continue;
    // Each half of the code space has one lookup: the bitmap below U+10000, the hash set above it.
    if (at.value < bmp_.size() ? !bmp_.test(at.value) : !chars_.contains(at.value)) return false;
  }
  return true;
}

}  // namespace kavelune::coordinator
