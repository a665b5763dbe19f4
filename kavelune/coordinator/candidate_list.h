// kavelune/coordinator/candidate_list.h: the candidate list of the input state. The candidates
// stay where the engine's answer put them (the pool) and the list is the positions of the listed
// ones, in list order: the query orders, merges and filters a list of hundreds of candidates,
// each a record of some thirty members, without moving one. It reads as a vector of candidates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <numeric>
#include <type_traits>
#include <utility>
#include <vector>

#include "kavelune/lexicon/candidate.h"

namespace kavelune::coordinator {

class CandidateList {
 public:
  template <bool kConst>
  class Iter {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = lexicon::Candidate;
    using difference_type = std::ptrdiff_t;
    using reference = std::conditional_t<kConst, const lexicon::Candidate&, lexicon::Candidate&>;
    using pointer = std::conditional_t<kConst, const lexicon::Candidate*, lexicon::Candidate*>;

    Iter() = default;
    Iter(pointer pool, const uint32_t* at) : pool_(pool), at_(at) {}
    operator Iter<true>() const { return {pool_, at_}; }  // NOLINT: as a vector's iterators convert

    reference operator*() const { return pool_[*at_]; }
    pointer operator->() const { return pool_ + *at_; }
    reference operator[](difference_type n) const { return pool_[at_[n]]; }
    Iter& operator++() { ++at_; return *this; }
    Iter operator++(int) { Iter old = *this; ++at_; return old; }
    Iter& operator--() { --at_; return *this; }
    Iter operator--(int) { Iter old = *this; --at_; return old; }
    Iter& operator+=(difference_type n) { at_ += n; return *this; }
    Iter& operator-=(difference_type n) { at_ -= n; return *this; }
    friend Iter operator+(Iter i, difference_type n) { return i += n; }
    friend Iter operator+(difference_type n, Iter i) { return i += n; }
    friend Iter operator-(Iter i, difference_type n) { return i -= n; }
    friend difference_type operator-(const Iter& a, const Iter& b) { return a.at_ - b.at_; }
    friend bool operator==(const Iter& a, const Iter& b) { return a.at_ == b.at_; }
    friend auto operator<=>(const Iter& a, const Iter& b) { return a.at_ <=> b.at_; }

   private:
    friend class CandidateList;
    pointer pool_ = nullptr;
    const uint32_t* at_ = nullptr;
  };
  using value_type = lexicon::Candidate;
  using iterator = Iter<false>;
  using const_iterator = Iter<true>;

  CandidateList() = default;
  // A list in the vector's order.
  CandidateList(std::vector<lexicon::Candidate> list) : pool_(std::move(list)), order_(pool_.size()) {  // NOLINT
    std::iota(order_.begin(), order_.end(), 0u);
  }
  CandidateList(std::initializer_list<lexicon::Candidate> list) : CandidateList(std::vector<lexicon::Candidate>(list)) {}
  // The candidates pool[order[0]], pool[order[1]], ...: `order` holds distinct positions in the
  // pool; a candidate at no position of it is not listed (and only destroyed with the list).
  CandidateList(std::vector<lexicon::Candidate> pool, std::vector<uint32_t> order)
      : pool_(std::move(pool)), order_(std::move(order)) {}

  size_t size() const { return order_.size(); }
  bool empty() const { return order_.empty(); }
  lexicon::Candidate& operator[](size_t i) { return pool_[order_[i]]; }
  const lexicon::Candidate& operator[](size_t i) const { return pool_[order_[i]]; }
  const lexicon::Candidate& at(size_t i) const { return pool_[order_.at(i)]; }
  lexicon::Candidate& front() { return (*this)[0]; }
  const lexicon::Candidate& front() const { return (*this)[0]; }
  lexicon::Candidate& back() { return (*this)[size() - 1]; }
  const lexicon::Candidate& back() const { return (*this)[size() - 1]; }

  iterator begin() { return {pool_.data(), order_.data()}; }
  iterator end() { return {pool_.data(), order_.data() + order_.size()}; }
  const_iterator begin() const { return {pool_.data(), order_.data()}; }
  const_iterator end() const { return {pool_.data(), order_.data() + order_.size()}; }

  void clear() {
    pool_.clear();
    order_.clear();
  }
  void push_back(lexicon::Candidate c) {
    order_.push_back(static_cast<uint32_t>(pool_.size()));
    pool_.push_back(std::move(c));
  }
  iterator insert(const_iterator at, lexicon::Candidate c) {
    const auto index = at.at_ - order_.data();
    order_.insert(order_.begin() + index, static_cast<uint32_t>(pool_.size()));
    pool_.push_back(std::move(c));
    return begin() + index;
  }

  // The list as a vector in list order, for what reads a vector: the listed candidates are laid
  // out in the pool in list order first (each moved at most once) unless they are already.
  const std::vector<lexicon::Candidate>& contiguous() {
    bool laid_out = order_.size() == pool_.size();
    for (size_t i = 0; laid_out && i < order_.size(); ++i) laid_out = order_[i] == i;
    if (!laid_out) {
      lexicon::gather_candidates(pool_, order_);
      std::iota(order_.begin(), order_.end(), 0u);
    }
    return pool_;
  }
  // The list as a vector in list order; the list is left empty.
  std::vector<lexicon::Candidate> take() && {
    (void)contiguous();
    std::vector<lexicon::Candidate> out = std::move(pool_);
    clear();
    return out;
  }

  friend bool operator==(const CandidateList& a, const CandidateList& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      if (!(a[i] == b[i])) return false;
    }
    return true;
  }

 private:
  std::vector<lexicon::Candidate> pool_;
  std::vector<uint32_t> order_;
};

}  // namespace kavelune::coordinator
