// kavelune/webdata/sorted_page.h: one page of a listing in a stable order, kept while the rows
// stream past, so that a page of a large table needs neither a copy nor a sort of all of it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace kavelune::webdata {

// The rows `offset` to `offset + limit` of what a stable sort by `less` would give, for rows
// offered in their listing order. Only the first `offset + limit` rows are held at any time.
template <typename Row, typename Less>
class SortedPage {
 public:
  SortedPage(uint64_t offset, uint64_t limit, Less less)
      : offset_(offset),
        keep_(limit > std::numeric_limits<uint64_t>::max() - offset ? std::numeric_limits<uint64_t>::max()
                                                                    : offset + limit),
        less_(std::move(less)) {}

  void offer(const Row& row) {
    const uint64_t seq = total_++;
    if (keep_ == 0) return;
    if (held_.size() < keep_) {
      held_.push_back({row, seq});
      std::push_heap(held_.begin(), held_.end(), before());
    } else if (less_(row, held_.front().row)) {  // a later row goes before a held one only when strictly less
      std::pop_heap(held_.begin(), held_.end(), before());
      held_.back() = {row, seq};
      std::push_heap(held_.begin(), held_.end(), before());
    }
  }

  uint64_t total() const { return total_; }

  std::vector<Row> take() && {
    std::sort_heap(held_.begin(), held_.end(), before());
    std::vector<Row> out;
    for (uint64_t i = offset_; i < held_.size(); ++i) out.push_back(std::move(held_[i].row));
    return out;
  }

 private:
  struct Held {
    Row row;
    uint64_t seq;
  };
  // The heap keeps the last of the held rows on top.
  auto before() const {
    return [this](const Held& a, const Held& b) {
      if (less_(a.row, b.row)) return true;
      if (less_(b.row, a.row)) return false;
      return a.seq < b.seq;
    };
  }

  uint64_t offset_;
  uint64_t keep_;
  Less less_;
  uint64_t total_ = 0;
  std::vector<Held> held_;
};

}  // namespace kavelune::webdata
