#include "kavelune/webdata/sorted_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kavelune::webdata {
namespace {

struct PageRow {
  int key;
  char id;
};

// The page must be what a stable sort of every row gives, ties in offer order, whatever the
// window: rows that arrive later and tie never push out earlier ones.
TEST(SortedPage, GivesTheWindowOfAStableSort) {
  const std::vector<PageRow> rows = {{3, 'a'}, {1, 'b'}, {3, 'c'}, {2, 'd'}, {1, 'e'}, {3, 'f'},
                                 {0, 'g'}, {2, 'h'}, {1, 'i'}, {3, 'j'}, {2, 'k'}, {0, 'l'}};
  auto ids = [](const std::vector<PageRow>& v) {
    std::string out;
    for (const PageRow& r : v) out += r.id;
    return out;
  };
  struct Case {
    uint64_t offset, limit;
    bool descending;
  };
  for (const Case& c : std::initializer_list<Case>{{0, 3, false},
                                                   {0, 3, true},
                                                   {2, 4, false},
                                                   {5, 5, true},
                                                   {10, 5, false},
                                                   {12, 1, false},
                                                   {0, 0, false},
                                                   {3, UINT64_MAX, true},
                                                   {0, 100, false}}) {
    auto less = [&](const PageRow& a, const PageRow& b) { return c.descending ? b.key < a.key : a.key < b.key; };
    SortedPage<PageRow, decltype(less)> page(c.offset, c.limit, less);
    for (const PageRow& r : rows) page.offer(r);
    std::vector<PageRow> want = rows;
    std::stable_sort(want.begin(), want.end(), less);
    want.erase(want.begin(), want.begin() + std::min<uint64_t>(c.offset, want.size()));
    if (want.size() > c.limit) want.resize(c.limit);
    EXPECT_EQ(page.total(), rows.size());
    EXPECT_EQ(ids(std::move(page).take()), ids(want)) << c.offset << "+" << c.limit << (c.descending ? " desc" : "");
  }
}

}  // namespace
}  // namespace kavelune::webdata
