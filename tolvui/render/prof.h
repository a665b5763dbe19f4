// tolvui/render/prof.h: render profiling. With TOLVUI_PROF on, every software drawing operation
// adds its time to a per-thread total of its kind, and each painted frame prints one "[prof]"
// line on the standard error stream.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolvui {

enum class ProfKind : uint8_t { Fill = 0, Stroke = 1, Text = 2, Shadow = 3, Image = 4, Clip = 5 };

using ProfInstant = std::chrono::steady_clock::time_point;

// Each read once per process: set, not empty and not "0".
bool prof_enabled();
bool no_shadow();
// For tests: the switches as if the environment said so.
void set_prof_switches_for_test(bool prof, bool noshadow);

std::optional<ProfInstant> prof_start();
void prof_record(ProfKind kind, std::optional<ProfInstant> start);
// The report line (without the line feed) from the totals, which are reset; `frame_ms` is the
// frame's time.
std::string prof_take_line(std::string_view label, double frame_ms);
// Prints the line when profiling is on.
void prof_report(std::string_view label, ProfInstant frame_start);

// Times one operation from construction to destruction, every way out.
struct ProfScope {
  explicit ProfScope(ProfKind k) : kind(k), start(prof_start()) {}
  ~ProfScope() { prof_record(kind, start); }
  ProfKind kind;
  std::optional<ProfInstant> start;
};

}  // namespace tolvui
