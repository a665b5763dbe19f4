// kavelune/quick/lunar_table.h: the month table behind the lunar calendar (data in lunar_table.cpp).
#pragma once

#include <array>
#include <cstdint>

namespace kavelune::quick {

inline constexpr int kFirstLunarYear = 1900;
inline constexpr int kLunarYears = 201;  // 1900 .. 2100
// Julian day numbers: 1900-01-31, month 1 day 1 of lunar year 1900; and 1900-01-01, the first
// day of month 12 (30 days) of lunar year 1899, so that every day of 1900 has its lunar date.
inline constexpr int64_t kFirstNewYearJdn = 2415051;
inline constexpr int64_t kFirstDayJdn = 2415021;

extern const std::array<uint32_t, kLunarYears> kLunarYearTable;

}  // namespace kavelune::quick
