/*
 * Adds up the time and count of drawing operations per kind and turns them into one report line.
 * While profiling is off, prof_start returns an empty instant and prof_record ignores it, so a
 * timed scope reads no clock. Totals are thread-local: a frame must be painted and reported on the
 * same thread.
 */
#include "tolvui/render/prof.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fmt/format.h>

#include "tolvui/fatal.h"

namespace tolvui {
namespace {

struct Switches {
  bool prof = switch_on(std::getenv("TOLVUI_PROF"));
  bool noshadow = switch_on(std::getenv("TOLVUI_NOSHADOW"));
};
Switches& switches() {
  static Switches s;
  return s;
}

struct ProfTotals {
  std::array<uint64_t, 6> ns{};
  std::array<uint32_t, 6> count{};
};
ProfTotals& totals() {
  thread_local ProfTotals t;
  return t;
}

// Indexed by the numeric value of ProfKind, so both must keep the same order.
constexpr std::array<std::string_view, 6> kProfNames{"fill", "stroke", "text", "shadow", "image", "clip"};

}  // namespace

bool prof_enabled() { return switches().prof; }
bool no_shadow() { return switches().noshadow; }
void set_prof_switches_for_test(bool prof, bool noshadow) { switches() = {prof, noshadow}; }

std::optional<ProfInstant> prof_start() {
  if (!prof_enabled()) return std::nullopt;
  return std::chrono::steady_clock::now();
}

void prof_record(ProfKind kind, std::optional<ProfInstant> start) {
  if (!start) return;
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - *start);
  auto& t = totals();
  t.ns.at(size_t(kind)) += uint64_t(std::max<int64_t>(ns.count(), 0));
  t.count.at(size_t(kind)) += 1;
}

std::string prof_take_line(std::string_view label, double frame_ms) {
  // Taking and clearing in one step lets the next frame start from zero.
  ProfTotals t = std::exchange(totals(), ProfTotals{});
  std::array<size_t, 6> order{0, 1, 2, 3, 4, 5};
  // Largest time first; the stable sort leaves equal times in ProfKind order.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return t.ns[a] > t.ns[b]; });
  std::string entries;
  for (const size_t k : order) {
    // Three fills totalling 1,500,000 ns print as "fill 1.50ms(3)"; a kind with no time is left
    // out.
    if (t.ns[k] == 0) continue;
    if (!entries.empty()) entries += "  ";
    entries += fmt::format("{} {:.2f}ms({})", kProfNames[k], double(t.ns[k]) / 1e6, t.count[k]);
  }
  return fmt::format("[prof] {} {:.2f}ms  {}", label, frame_ms, entries);
}

void prof_report(std::string_view label, ProfInstant frame_start) {
  if (!prof_enabled()) return;
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - frame_start).count();
  const std::string line = prof_take_line(label, ms) + "\n";
  std::fputs(line.c_str(), stderr);
}

}  // namespace tolvui
