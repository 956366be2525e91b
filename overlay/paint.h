// Painting the scripts' shapes and texts onto the overlay image (ARGB32,
// premultiplied) with the geometry scripts expect from the Windows
// graphics device interface:
// - rectangles and ellipses cover [left, right) x [top, bottom): their
//   right and bottom edges are left out; with the null pen the filled area
//   loses one more pixel on the right and at the bottom;
// - a one-pixel pen follows the outermost pixels of the figure; wider pens
//   are centred on that outline, with round ends and joins;
// - lines leave out their last point (one-pixel pens);
// - polygons fill the pixels whose centres lie inside by the alternate
//   (even-odd) rule, their outline runs through the vertices' pixels.
// Every coordinate may be anything an int holds.
#pragma once
#include <QFont>
#include <QImage>
#include <QString>

#include "LuaExtension/gui_surface.h"

void paint_rectangle(QImage& image, const GuiPen& pen, const GuiBrush& brush, const GuiRect& r);
void paint_ellipse(QImage& image, const GuiPen& pen, const GuiBrush& brush, const GuiRect& r);
void paint_polygon(QImage& image, const GuiPen& pen, const GuiBrush& brush, const GuiPoint* points,
                   size_t count);
void paint_line(QImage& image, const GuiPen& pen, int x1, int y1, int x2, int y2);

// The font a GuiFont asks for on a target of `dpi` vertical pixels per
// inch. A face that is not installed is matched by Qt, except "MS Gothic",
// which scripts name by default: without it the system's fixed-pitch face
// stands in.
QFont font_for(const GuiFont& font, int dpi);
// Script text: UTF-8 when it is valid UTF-8, else Latin-1.
QString text_from_bytes(const char* text);
void paint_text(QImage& image, const GuiTextStyle& style, int dpi, int x, int y, const QString& text);
void paint_draw_text(QImage& image, const GuiTextStyle& style, int dpi, const QString& text,
                     const GuiRect& r, uint32_t format);
