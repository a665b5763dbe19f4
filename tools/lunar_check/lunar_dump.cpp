// Prints the lunar date of every day from 1900-01-01 to 2100-12-31, one line a day:
// "YYYY-MM-DD lunar-year month day leap(0/1)", for compare.mjs to check against another source.
#include <cstdio>

#include "kavelune/quick/lunar.h"

int main() {
  using namespace kavelune::quick;
  for (int y = 1900; y <= 2100; ++y) {
    for (int m = 1; m <= 12; ++m) {
      for (int d = 1; is_gregorian_date(y, m, d); ++d) {
        const auto date = lunar_date(y, m, d);
        if (!date) {
          std::printf("%04d-%02d-%02d none\n", y, m, d);
          continue;
        }
        std::printf("%04d-%02d-%02d %d %d %d %d\n", y, m, d, date->year, date->month, date->day, date->leap ? 1 : 0);
      }
    }
  }
  return 0;
}
