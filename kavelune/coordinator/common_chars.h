// kavelune/coordinator/common_chars.h: the commonly used Chinese characters that the candidate
// filter can restrict candidates to, loaded once at start-up from `common_chars.txt`.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_set>

namespace kavelune::lexicon {
struct Candidate;
struct TextTest;
}  // namespace kavelune::lexicon

namespace kavelune::coordinator {

// The Chinese-script blocks: radicals, strokes and the unified and compatibility ideographs.
bool is_chinese_script(char32_t c);

class CommonChars {
 public:
  CommonChars();
  // A copy or a moved set starts with no remembered answers; an assigned set forgets its own.
  CommonChars(const CommonChars& other);
  CommonChars(CommonChars&& other);
  CommonChars& operator=(const CommonChars& other);
  CommonChars& operator=(CommonChars&& other);
  ~CommonChars();

  // One entry per line (LF, an optional CR), trimmed; empty lines and lines beginning with "#"
  // are skipped, and every Chinese-script character of a line is taken. A file that cannot be
  // read as UTF-8 gives the empty set.
  static CommonChars load(const std::filesystem::path& path);
  static CommonChars from_text(std::string_view text);

  // Whether every Chinese-script (or private-use) character of a non-empty text is in the set;
  // other characters do not count. Never covered: the empty text, a text with a private-use
  // character, and a text with any Chinese character while the set is empty.
  bool covers(std::string_view text) const;

  bool empty() const { return chars_.empty(); }
  size_t size() const { return chars_.size(); }

  // Tells sets apart for answers kept elsewhere (lexicon::TextTest): a copy has its original's,
  // every set made or assigned from a file or text a new one.
  uint32_t serial() const { return serial_; }
  // covers() of a copy of this set, under this set's serial, for the code tables to answer once
  // per entry.
  std::shared_ptr<const lexicon::TextTest> table_test() const;

  // covers() with each text's answer remembered while this set stands: the candidates of a key
  // are mostly those of the key before, and asking again costs a look-up by the text's hash
  // instead of a pass over its characters. Holds the set's memory for its life (one query's
  // candidates); assigning the set meanwhile is not allowed.
  class Remembered {
   public:
    // `hash` is a hash of the text, by the same function on every call while the set stands.
    bool covers(std::string_view text, uint64_t hash) {
      const size_t n = text.size();
      if (n == 0 || n > kLongest) return set_.covers(text);
      const Slot probe = probe_of(text, hash);
      Slot& slot = slots_[hash & (kSlots - 1)];
      if ((slot.tag & ~uint64_t{1}) == probe.tag && slot.head == probe.head && slot.tail == probe.tail) {
        return (slot.tag & 1) != 0;
      }
      return answer_afresh(text, slot, probe);
    }

    // One answer per slot, the slot chosen by the low bits of the text's hash; a newer text
    // takes the slot of an older one. The slot keeps the text (up to kLongest bytes, nearly
    // every word; longer ones are answered afresh), so two texts of one hash are no wrong answer.
    static constexpr size_t kSlots = 16384;
    static constexpr size_t kLongest = 15;
    struct Slot {
      uint64_t tag = 0;  // the hash's high bits, the length << 1 and the answer; 0 = free
      uint64_t head = 0;
      uint64_t tail = 0;
    };

   private:
    friend class CommonChars;
    struct Memo;
    Remembered(const CommonChars& set, Memo& memo);

    // The text's bytes in two words: bytes 0-7 and the last eight for 8 to 15 bytes (together
    // with the length they are the text), the first and last four for 4 to 7, the first, middle
    // and last byte for fewer.
    static Slot probe_of(std::string_view text, uint64_t hash) {
      const char* p = text.data();
      const size_t n = text.size();
      Slot s;
      s.tag = (hash & ~uint64_t{kSlots - 1}) | n << 1;
      if (n >= 8) {
        std::memcpy(&s.head, p, 8);
        std::memcpy(&s.tail, p + n - 8, 8);
      } else if (n >= 4) {
        uint32_t low = 0, high = 0;
        std::memcpy(&low, p, 4);
        std::memcpy(&high, p + n - 4, 4);
        s.head = uint64_t{high} << 32 | low;
      } else {
        const auto byte = [&](size_t i) { return uint64_t{static_cast<unsigned char>(p[i])}; };
        s.head = byte(0) | byte(n / 2) << 8 | byte(n - 1) << 16;
      }
      return s;
    }
    bool answer_afresh(std::string_view text, Slot& slot, const Slot& probe);

    const CommonChars& set_;
    Memo& memo_;
    Slot* slots_;
    std::unique_lock<std::mutex> lock_;
  };
  Remembered remembered() const;
  // covers(c.text) (`text_hash` its quick_text_key), read from the mark a code table gave the
  // candidate where it holds one for this set, else from `remembered`.
  bool covers_candidate(const lexicon::Candidate& c, uint64_t text_hash, Remembered& remembered) const;

 private:
  std::unordered_set<char32_t> chars_;
  // The same set for the Basic Multilingual Plane, where nearly every listed character lies:
  // asked for every candidate of every key.
  std::bitset<0x10000> bmp_;
  std::unique_ptr<Remembered::Memo> memo_;  // never null
  uint32_t serial_;
};

}  // namespace kavelune::coordinator
