// kavelune/lexicon/sparse_text.h: a text member that is nearly always empty.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace kavelune::lexicon {

// Holds its text off the record: empty, it is one null pointer, so a record with several of
// them is cheap to make, move and destroy while they stay empty (as they do on the engines' hot
// paths). It reads as a const std::string& and takes any text; copies share nothing.
class SparseText {
 public:
  SparseText() = default;
  explicit SparseText(std::string_view text) { *this = text; }
  SparseText(const SparseText& other) : text_(other.text_ ? std::make_unique<std::string>(*other.text_) : nullptr) {}
  SparseText(SparseText&&) noexcept = default;
  SparseText& operator=(const SparseText& other) {
    if (this != &other) *this = other.view();
    return *this;
  }
  SparseText& operator=(SparseText&&) noexcept = default;
  SparseText& operator=(std::string_view text) {
    if (text.empty()) {
      text_.reset();
    } else if (text_) {
      text_->assign(text);
    } else {
      text_ = std::make_unique<std::string>(text);
    }
    return *this;
  }
  SparseText& operator=(std::string&& text) {
    if (text.empty()) {
      text_.reset();
    } else {
      text_ = std::make_unique<std::string>(std::move(text));
    }
    return *this;
  }
  SparseText& operator=(const std::string& text) { return *this = std::string_view(text); }
  SparseText& operator=(const char* text) { return *this = std::string_view(text); }

  const std::string& str() const {
    static const std::string kEmpty;
    return text_ ? *text_ : kEmpty;
  }
  operator const std::string&() const { return str(); }
  std::string_view view() const { return str(); }
  bool empty() const { return !text_ || text_->empty(); }
  size_t size() const { return text_ ? text_->size() : 0; }
  const char* c_str() const { return str().c_str(); }
  void clear() { text_.reset(); }

  friend bool operator==(const SparseText& a, const SparseText& b) { return a.view() == b.view(); }
  friend bool operator==(const SparseText& a, std::string_view b) { return a.view() == b; }

 private:
  std::unique_ptr<std::string> text_;
};

}  // namespace kavelune::lexicon
