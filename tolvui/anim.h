// tolvui/anim.h: easing curves and the animated colours and numbers widgets fade with. They
// read the frame clock, so an animation started outside a frame jumps to its target.
#pragma once

#include <cstdint>

#include "tolvui/theme.h"

namespace tolvui {

enum class Easing : uint8_t { Linear = 0, EaseIn = 1, EaseOut = 2, EaseInOut = 3 };

float ease(Easing easing, float t);

struct AnimatedColor {
  uint64_t start_ms = 0;
  Colour from = 0, to = 0;
  uint32_t duration_ms = 0;
  Easing easing = Easing::EaseInOut;

  static AnimatedColor at(Colour c) { return {0, c, c, 0, Easing::EaseInOut}; }
  Colour current() const;
  // current(), and another frame while the transition runs.
  Colour value() const;
  void animate_to(Colour target, uint32_t duration_ms);
};

struct AnimatedF32 {
  uint64_t start_ms = 0;
  float from = 0, to = 0;
  uint32_t duration_ms = 0;
  Easing easing = Easing::EaseInOut;

  static AnimatedF32 at(float v) { return {0, v, v, 0, Easing::EaseInOut}; }
  float current() const;
  float value() const;
  void animate_to(float target, uint32_t duration_ms);
};

// A widget's colour that follows its wanted colour: the first paint shows it at once, a later
// change fades to it over `duration_ms`.
struct ColourTransition {
  AnimatedColor colour;
  bool started = false;
  Colour paint(Colour wanted, uint32_t duration_ms);
  void reset() { started = false; }
};

}  // namespace tolvui
