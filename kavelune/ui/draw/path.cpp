/*
 * Builds outlines as two parallel lists: drawing operations, and the points they use in the same
 * order. A move or a line takes one point, a cubic three and a close none, so a reader must walk
 * both lists in step. The shape builders are written in terms of these steps.
 */
#include "kavelune/ui/draw/path.h"

#include <algorithm>
#include <cmath>

namespace kavelune::ui::draw {

void Path::move_to(float x, float y) {
  ops_.push_back(Op::Move);
  points_.push_back({x, y});
}

void Path::line_to(float x, float y) {
  ops_.push_back(Op::Line);
  points_.push_back({x, y});
}

void Path::cubic_to(float c1x, float c1y, float c2x, float c2y, float x, float y) {
  ops_.push_back(Op::Cubic);
  points_.push_back({c1x, c1y});
  points_.push_back({c2x, c2y});
  points_.push_back({x, y});
}

void Path::close() { ops_.push_back(Op::Close); }

void Path::add_ellipse(float x, float y, float w, float h) {
  // The usual control point distance, as a share of the radius, for drawing a quarter circle with
  // one cubic.
  constexpr float kappa = 0.5522848f;
  const float rx = w / 2, ry = h / 2, cx = x + rx, cy = y + ry;
  const float kx = rx * kappa, ky = ry * kappa;
  move_to(cx + rx, cy);
  cubic_to(cx + rx, cy + ky, cx + kx, cy + ry, cx, cy + ry);
  cubic_to(cx - kx, cy + ry, cx - rx, cy + ky, cx - rx, cy);
  cubic_to(cx - rx, cy - ky, cx - kx, cy - ry, cx, cy - ry);
  cubic_to(cx + kx, cy - ry, cx + rx, cy - ky, cx + rx, cy);
  close();
}

void Path::add_rect(float x, float y, float w, float h) {
  move_to(x, y);
  line_to(x + w, y);
  line_to(x + w, y + h);
  line_to(x, y + h);
  close();
}

// Operations refer to points by order alone, so joining both lists end to end keeps them matched.
void Path::append(const Path& other) {
  ops_.insert(ops_.end(), other.ops_.begin(), other.ops_.end());
  points_.insert(points_.end(), other.points_.begin(), other.points_.end());
}

Path rounded_rect_path(float x, float y, float width, float height, float radius) {
  Path path;
  // Written as a negated test so that NaN sizes also give an empty path.
  if (!(width > 0) || !(height > 0)) return path;
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(x + width) ||
      !std::isfinite(y + height)) {
    return path;
  }
  // Limited to half the shorter side so that corners cannot overlap: 20x10 with radius 8 gets 5. A
  // negative or NaN radius gives square corners.
  float r = std::min({radius, width / 2, height / 2});
  if (!(r > 0)) r = 0;
  if (r == 0) {
    path.add_rect(x, y, width, height);
    return path;
  }
  const float k = 0.5522848f * r;
  const float right = x + width, bottom = y + height;
  path.move_to(x + r, y);
  path.line_to(right - r, y);
  path.cubic_to(right - r + k, y, right, y + r - k, right, y + r);
  path.line_to(right, bottom - r);
  path.cubic_to(right, bottom - r + k, right - r + k, bottom, right - r, bottom);
  path.line_to(x + r, bottom);
  path.cubic_to(x + r - k, bottom, x, bottom - r + k, x, bottom - r);
  path.line_to(x, y + r);
  path.cubic_to(x, y + r - k, x + r - k, y, x + r, y);
  path.close();
  return path;
}

}  // namespace kavelune::ui::draw
