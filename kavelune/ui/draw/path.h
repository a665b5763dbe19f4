// kavelune/ui/draw/path.h: a vector path in device pixels, as the canvas fills it.
#pragma once

#include <cstdint>
#include <vector>

namespace kavelune::ui::draw {

struct PathPoint {
  float x = 0, y = 0;
  friend bool operator==(const PathPoint&, const PathPoint&) = default;
};

// Sub-paths of lines and cubic Beziers. Fills close open sub-paths on their own.
class Path {
 public:
  enum class Op : uint8_t { Move, Line, Cubic, Close };

  void move_to(float x, float y);
  void line_to(float x, float y);
  void cubic_to(float c1x, float c1y, float c2x, float c2y, float x, float y);
  void close();
  // A closed ellipse inside the rectangle, four cubic quarters starting at the right.
  void add_ellipse(float x, float y, float w, float h);
  // A closed axis-aligned rectangle.
  void add_rect(float x, float y, float w, float h);
  void append(const Path& other);

  bool empty() const { return ops_.empty(); }
  const std::vector<Op>& ops() const { return ops_; }
  // Move and Line take one point, Cubic three, Close none.
  const std::vector<PathPoint>& points() const { return points_; }
  friend bool operator==(const Path&, const Path&) = default;

 private:
  std::vector<Op> ops_;
  std::vector<PathPoint> points_;
};

// The outline every rounded shape uses: r = clamp(radius, 0, min(w, h) / 2); a plain rectangle
// for r = 0; otherwise four edges and four cubic corners with control points 0.5522848 r from
// their end points, starting at (x + r, y) clockwise. Empty for w or h of 0 or less, and for
// coordinates that are not finite.
Path rounded_rect_path(float x, float y, float width, float height, float radius);

}  // namespace kavelune::ui::draw
