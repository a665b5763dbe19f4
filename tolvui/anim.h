// tolvui/anim.h: easing curves and the animated colours and numbers widgets fade with. They
// read the frame clock, so an animation started outside a frame jumps to its target.
#pragma once

#include <cstdint>

#include "tolvui/theme.h"

namespace tolvui {

enum class Easing : uint8_t { Linear = 0, EaseIn = 1, EaseOut = 2, EaseInOut = 3 };

float ease(Easing easing, float t);

// Whether transitions animate on this (UI) thread; off, a transition jumps to its target. The
// platform layer sets it from the app's animation mode.
bool animations_enabled();
void set_animations_enabled(bool on);

// A value fading from `from` to `to` over `duration_ms` from `start_ms` on the frame clock.
template <typename T>
struct Animated {
  uint64_t start_ms = 0;
  T from{}, to{};
  uint32_t duration_ms = 0;  // 0: no animation, the value is `to`
  Easing easing = Easing::EaseInOut;

  static Animated at(T v) { return {0, v, v, 0, Easing::EaseInOut}; }
  T current() const;
  // current(), and another frame while the transition runs.
  T value() const;
  // From the current value, ease-out; outside a frame the value jumps to the target.
  void animate_to(T target, uint32_t duration);
};

using AnimatedColor = Animated<Colour>;
using AnimatedF32 = Animated<float>;

// A widget's colour that follows its wanted colour: the first paint shows it at once, a later
// change fades to it over `duration_ms`.
struct ColourTransition {
  AnimatedColor colour;
  bool started = false;
  Colour paint(Colour wanted, uint32_t duration_ms);
  void reset() { started = false; }
};

}  // namespace tolvui
