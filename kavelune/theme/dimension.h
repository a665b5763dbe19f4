// kavelune/theme/dimension.h: lengths and the small geometry records of a theme, shared by the
// typed model and the resolved theme.
#pragma once

#include <cstdint>
#include <optional>

namespace kavelune::theme {

enum class DimensionKind : uint8_t { Dp, Px, Percent };

// A length: 50 for fifty per cent, not 0.5. No range is enforced.
struct Dimension {
  DimensionKind kind = DimensionKind::Dp;
  float value = 0.0f;
  friend bool operator==(const Dimension&, const Dimension&) = default;
};

struct ViewEdges {
  std::optional<Dimension> top, right, bottom, left;
  friend bool operator==(const ViewEdges&, const ViewEdges&) = default;
};

struct ViewPoint {
  std::optional<Dimension> x, y;
  friend bool operator==(const ViewPoint&, const ViewPoint&) = default;
};

struct ViewSize {
  int32_t w = 0;
  int32_t h = 0;
  friend bool operator==(const ViewSize&, const ViewSize&) = default;
};

}  // namespace kavelune::theme
