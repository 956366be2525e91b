/*
 * Paints the same vector shapes once for each size and gathers the pixmaps in one QIcon, so small
 * icons are drawn and not shrunk from a large one.
 */
#include "main/win/app_icon.h"

#include <QPainter>
#include <QPixmap>

namespace {

// The picture on a 64 x 64 grid, as in tarvane.svg.
QPixmap draw(int side) {
  QPixmap pixmap(side, side);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // From here on coordinates are grid units: at side 16 the scale is 0.25 and the 60-unit tile
  // covers 15 pixels.
  p.scale(side / 64.0, side / 64.0);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x1d, 0x3a, 0x6b));
  p.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);
  p.setBrush(Qt::white);
  p.drawRect(QRectF(14, 14, 36, 9));
  p.drawRect(QRectF(27.5, 14, 9, 34));
  p.setBrush(QColor(0xf2, 0xc2, 0x30));
  p.drawRoundedRect(QRectF(12, 51, 40, 4), 2, 2);
  return pixmap;
}

}  // namespace

QIcon app_icon() {
  QIcon icon;
  for (int side : {16, 24, 32, 48, 64, 128, 256}) icon.addPixmap(draw(side));
  return icon;
}
