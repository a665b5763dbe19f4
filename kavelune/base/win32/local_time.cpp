// Local time by the system's time-zone rules for the year in question (dynamic time zones), not
// the C runtime's, which applies this year's daylight-saving dates to every year.
#include <windows.h>

#include "kavelune/base/time_p.h"

namespace kavelune::detail {
namespace {

constexpr int64_t kEpochAsFileTime = 116444736000000000;  // 1970-01-01 in 100 ns since 1601
constexpr int64_t kTicksPerSecond = 10000000;

int64_t as_unix(const SYSTEMTIME& st) {
  FILETIME ft;
  if (!SystemTimeToFileTime(&st, &ft)) return 0;
  const int64_t ticks = (static_cast<int64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  return (ticks - kEpochAsFileTime) / kTicksPerSecond;
}

}  // namespace

bool break_down_local(int64_t unix_seconds, LocalTime& out) {
  const int64_t ticks = unix_seconds * kTicksPerSecond + kEpochAsFileTime;
  if (ticks < 0) return false;
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(ticks & 0xffffffff);
  ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  SYSTEMTIME utc;
  SYSTEMTIME local;
  DYNAMIC_TIME_ZONE_INFORMATION zone;
  TIME_ZONE_INFORMATION rules;
  if (!FileTimeToSystemTime(&ft, &utc)) return false;
  if (GetDynamicTimeZoneInformation(&zone) == TIME_ZONE_ID_INVALID) return false;
  // The rules of that year (Wine has no SystemTimeToTzSpecificLocalTimeEx); this year's when the
  // system keeps no history for the zone.
  if (!GetTimeZoneInformationForYear(utc.wYear, &zone, &rules) &&
      GetTimeZoneInformation(&rules) == TIME_ZONE_ID_INVALID) {
    return false;
  }
  if (!SystemTimeToTzSpecificLocalTime(&rules, &utc, &local)) return false;
  out.year = local.wYear;
  out.month = local.wMonth;
  out.day = local.wDay;
  out.hour = local.wHour;
  out.minute = local.wMinute;
  out.second = local.wSecond;
  out.weekday = local.wDayOfWeek;
  local.wMilliseconds = 0;
  utc.wMilliseconds = 0;
  out.utc_offset_minutes = static_cast<int>((as_unix(local) - as_unix(utc)) / 60);
  return true;
}

}  // namespace kavelune::detail
