// Rectangles and ellipses are painted span by span straight into the
// image, so their pixels are exact and symmetric; polygons, lines and wide
// pens go through QPainter without antialiasing.
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "overlay/paint.h"

namespace {

QRgb argb(GuiColor c) { return 0xFF000000u | gui_red(c) << 16 | gui_green(c) << 8 | gui_blue(c); }

// A rectangle with left <= right and top <= bottom, in 64 bits so that
// sizes and offsets of any int coordinates are exact.
struct Box {
  int64_t l, t, r, b;
};
Box normalized(const GuiRect& g) {
  return {std::min<int64_t>(g.left, g.right), std::min<int64_t>(g.top, g.bottom),
          std::max<int64_t>(g.left, g.right), std::max<int64_t>(g.top, g.bottom)};
}

// Pixels x0..x1 of row y, clipped to the image.
void span(QImage& image, int64_t y, int64_t x0, int64_t x1, QRgb colour) {
  if (y < 0 || y >= image.height()) return;
  x0 = std::max<int64_t>(x0, 0);
  x1 = std::min<int64_t>(x1, image.width() - 1);
  if (x0 > x1) return;
  auto* row = reinterpret_cast<QRgb*>(image.scanLine(int(y)));
  std::fill(row + x0, row + x1 + 1, colour);
}

// Rows first..last clipped to the image.
int64_t first_row(int64_t t) { return std::max<int64_t>(t, 0); }
int64_t end_row(const QImage& image, int64_t b) { return std::min<int64_t>(b, image.height()); }

void stroke_wide(QImage& image, const GuiPen& pen, const QPainterPath& path) {
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(QPen(QColor::fromRgb(argb(pen.color)), pen.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawPath(path);
}

// A one-pixel line from (x0, y0) toward (x1, y1), its last point left
// out: one pixel per step along the longer axis, the other coordinate
// rounded (halves up). Only the steps inside the image are visited, so a
// line of any length costs at most the image's side.
void thin_line(QImage& image, QRgb colour, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
  const int64_t dx = x1 - x0, dy = y1 - y0;
  const bool x_major = (dx < 0 ? -dx : dx) >= (dy < 0 ? -dy : dy);
  const int64_t major0 = x_major ? x0 : y0, minor0 = x_major ? y0 : x0;
  const int64_t d_major = x_major ? dx : dy, d_minor = x_major ? dy : dx;
  const int64_t steps = d_major < 0 ? -d_major : d_major;  // points 0 .. steps-1
  if (steps == 0) return;
  const int64_t dir = d_major < 0 ? -1 : 1;
  const int64_t side = x_major ? image.width() : image.height();
  // Steps whose major coordinate lies in [0, side).
  int64_t first = dir > 0 ? -major0 : major0 - (side - 1);
  int64_t last = dir > 0 ? side - 1 - major0 : major0;
  first = std::max<int64_t>(first, 0);
  last = std::min<int64_t>(last, steps - 1);
  for (int64_t i = first; i <= last; ++i) {
    // minor0 + round(i * d_minor / steps), exact in 128 bits.
    const __int128 num = __int128(2) * i * d_minor + steps;
    const __int128 den = __int128(2) * steps;
    __int128 q = num / den;
    if (num % den != 0 && num < 0) --q;  // floor
    const int64_t major = major0 + dir * i, minor = minor0 + int64_t(q);
    const int64_t x = x_major ? major : minor, y = x_major ? minor : major;
    if (x >= 0 && y >= 0 && x < image.width() && y < image.height())
      reinterpret_cast<QRgb*>(image.scanLine(int(y)))[x] = colour;
  }
}

bool wide(const GuiPen& pen) { return pen.width > 1; }

// The outline a wide pen is centred on: through the centres of the
// figure's outermost pixels.
QRectF centre_line(const Box& b) { return QRectF(b.l + 0.5, b.t + 0.5, double(b.r - b.l - 1), double(b.b - b.t - 1)); }

// The pixels whose centres lie inside the ellipse inscribed in the area
// [l, r) x [t, b); each row holds one run.
struct EllipseRows {
  explicit EllipseRows(const Box& box)
      : top(box.t), bottom(box.b), cx((double(box.l) + double(box.r)) / 2), cy((double(box.t) + double(box.b)) / 2),
        ax(double(box.r - box.l) / 2), ay(double(box.b - box.t) / 2) {}
  bool row(int64_t y, int64_t& x0, int64_t& x1) const {
    if (y < top || y >= bottom || ax <= 0 || ay <= 0) return false;
    const double dy = (double(y) + 0.5 - cy) / ay;
    const double k = 1 - dy * dy;
    if (k < 0) return false;
    const double half = ax * std::sqrt(k);
    x0 = int64_t(std::ceil(cx - half - 0.5));
    x1 = int64_t(std::floor(cx + half - 0.5));
    return x0 <= x1;
  }
  int64_t top, bottom;
  double cx, cy, ax, ay;
};

}  // namespace

void paint_rectangle(QImage& image, const GuiPen& pen, const GuiBrush& brush, const GuiRect& g) {
  Box b = normalized(g);
  if (pen.null) {
    // The filled area loses the pixel the pen would have taken on the
    // right and at the bottom.
    if (brush.hollow) return;
    for (int64_t y = first_row(b.t); y < end_row(image, b.b - 1); ++y) span(image, y, b.l, b.r - 2, argb(brush.color));
    return;
  }
  if (b.r == b.l || b.b == b.t) return;
  if (!brush.hollow)
    for (int64_t y = first_row(b.t); y < end_row(image, b.b); ++y) span(image, y, b.l, b.r - 1, argb(brush.color));
  if (wide(pen)) {
    QPainterPath path;
    path.addRect(centre_line(b));
    stroke_wide(image, pen, path);
    return;
  }
  const QRgb c = argb(pen.color);
  span(image, b.t, b.l, b.r - 1, c);
  span(image, b.b - 1, b.l, b.r - 1, c);
  for (int64_t y = first_row(b.t + 1); y < end_row(image, b.b - 1); ++y) {
    span(image, y, b.l, b.l, c);
    span(image, y, b.r - 1, b.r - 1, c);
  }
}

void paint_ellipse(QImage& image, const GuiPen& pen, const GuiBrush& brush, const GuiRect& g) {
  Box b = normalized(g);
  if (pen.null) {
    if (brush.hollow) return;
    const EllipseRows rows({b.l, b.t, b.r - 1, b.b - 1});
    int64_t x0, x1;
    for (int64_t y = first_row(b.t); y < end_row(image, b.b - 1); ++y)
      if (rows.row(y, x0, x1)) span(image, y, x0, x1, argb(brush.color));
    return;
  }
  const EllipseRows rows(b);
  if (wide(pen)) {
    int64_t x0, x1;
    if (!brush.hollow)
      for (int64_t y = first_row(b.t); y < end_row(image, b.b); ++y)
        if (rows.row(y, x0, x1)) span(image, y, x0, x1, argb(brush.color));
    QPainterPath path;
    path.addEllipse(centre_line(b));
    stroke_wide(image, pen, path);
    return;
  }
  // One-pixel pen: the pixels of the area with a neighbour above, below,
  // left or right outside it; the brush fills the rest.
  const QRgb ink = argb(pen.color), fill = argb(brush.color);
  for (int64_t y = first_row(b.t); y < end_row(image, b.b); ++y) {
    int64_t x0, x1;
    if (!rows.row(y, x0, x1)) continue;
    int64_t a0, a1, c0, c1;
    int64_t in0 = x0 + 1, in1 = x1 - 1;  // the run's inside part
    if (rows.row(y - 1, a0, a1) && rows.row(y + 1, c0, c1)) {
      in0 = std::max({in0, a0, c0});
      in1 = std::min({in1, a1, c1});
    } else {
      in0 = x1 + 1;  // the top or bottom row: all outline
    }
    if (in0 > in1) {
      span(image, y, x0, x1, ink);
      continue;
    }
    span(image, y, x0, in0 - 1, ink);
    if (!brush.hollow) span(image, y, in0, in1, fill);
    span(image, y, in1 + 1, x1, ink);
  }
}

void paint_polygon(QImage& image, const GuiPen& pen, const GuiBrush& brush, const GuiPoint* points, size_t count) {
  if (count == 0) return;
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, false);
  if (!brush.hollow) {
    QPainterPath area;
    area.setFillRule(Qt::OddEvenFill);
    area.moveTo(points[0].x, points[0].y);
    for (size_t i = 1; i < count; ++i) area.lineTo(points[i].x, points[i].y);
    area.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgb(argb(brush.color)));
    p.drawPath(area);
  }
  if (pen.null) return;
  if (wide(pen)) {
    QPolygonF outline;
    for (size_t i = 0; i < count; ++i) outline << QPointF(points[i].x + 0.5, points[i].y + 0.5);
    p.setPen(QPen(QColor::fromRgb(argb(pen.color)), pen.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPolygon(outline);
    return;
  }
  // Each edge leaves out its last point, which starts the next one.
  p.end();
  for (size_t i = 0; i < count; ++i) {
    const GuiPoint& a = points[i];
    const GuiPoint& z = points[(i + 1) % count];
    thin_line(image, argb(pen.color), a.x, a.y, z.x, z.y);
  }
}

void paint_line(QImage& image, const GuiPen& pen, int x1, int y1, int x2, int y2) {
  if (pen.null) return;
  if (!wide(pen)) {
    thin_line(image, argb(pen.color), x1, y1, x2, y2);
    return;
  }
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(QPen(QColor::fromRgb(argb(pen.color)), pen.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawLine(QLineF(x1 + 0.5, y1 + 0.5, x2 + 0.5, y2 + 0.5));
}
