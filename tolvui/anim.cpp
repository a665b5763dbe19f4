#include "tolvui/anim.h"

#include <algorithm>
#include <cmath>

#include "tolvui/colour_math.h"
#include "tolvui/frame.h"

namespace tolvui {
namespace {

// Elapsed fraction, or none when the animation is over (or there is no frame clock).
bool running(uint64_t start, uint32_t duration, float& fraction) {
  const auto now = frame_context().now_ms;
  if (duration == 0 || !now) return false;
  const uint64_t elapsed = *now > start ? *now - start : 0;  // a clock that went back counts 0
  if (elapsed >= duration) return false;
  fraction = float(double(elapsed) / double(duration));
  return true;
}

}  // namespace

float ease(Easing e, float t) {
  t = std::isnan(t) ? 0.0f : std::clamp(t, 0.0f, 1.0f);
  float r = t;
  switch (e) {
    case Easing::Linear: r = t; break;
    case Easing::EaseIn: r = t * t * t; break;
    case Easing::EaseOut: r = 1 - (1 - t) * (1 - t) * (1 - t); break;
    case Easing::EaseInOut: {
      const float u = 2 - 2 * t;
      r = t < 0.5f ? 4 * t * t * t : 1 - u * u * u / 2;
      break;
    }
  }
  return std::clamp(r, 0.0f, 1.0f);
}

namespace {
Colour interpolate(Colour a, Colour b, float t) { return blend(a, b, t); }
float interpolate(float a, float b, float t) { return a + t * (b - a); }
}  // namespace

template <typename T>
T Animated<T>::current() const {
  float f = 0;
  if (!running(start_ms, duration_ms, f)) return to;
  return interpolate(from, to, ease(easing, f));
}

template <typename T>
T Animated<T>::value() const {
  float f = 0;
  if (running(start_ms, duration_ms, f)) request_frame();
  return current();
}

template <typename T>
void Animated<T>::animate_to(T target, uint32_t duration) {
  from = current();
  to = target;
  const auto now = frame_context().now_ms;
  start_ms = now.value_or(0);
  duration_ms = now && animations_enabled() ? duration : 0;
  easing = Easing::EaseOut;
}

namespace {
thread_local bool animations_on = true;
}  // namespace

bool animations_enabled() { return animations_on; }
void set_animations_enabled(bool on) { animations_on = on; }

template struct Animated<Colour>;
template struct Animated<float>;

Colour ColourTransition::paint(Colour wanted, uint32_t duration) {
  if (!started) {
    colour = AnimatedColor::at(wanted);
    started = true;
  } else if (wanted != colour.to) {
    colour.animate_to(wanted, duration);
  }
  return colour.value();
}

}  // namespace tolvui
