// Fonts and text. A line of text is as tall as its font's ascent plus
// descent; text is placed by the top of that cell. Lines are laid out
// here rather than by Qt so that breaking, alignment and clipping follow
// the rules scripts were written for.
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QStringDecoder>
#include <QStringList>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <mutex>

#include "LuaExtension/gui_lib.h"
#include "overlay/paint.h"

namespace {

QColor colour(GuiColor c) { return QColor(int(gui_red(c)), int(gui_green(c)), int(gui_blue(c))); }

// Text far outside any picture is moved no further than this, so that
// sizes and positions stay within what QRect holds.
constexpr int kCoordinateLimit = 1 << 24;
int bounded(int v) { return std::clamp(v, -kCoordinateLimit, kCoordinateLimit); }

// The family that stands in for a missing "MS Gothic": the fixed-pitch
// system face as installed.
QString fixed_family() {
  static std::once_flag once;
  static QString family;
  std::call_once(once, [] { family = QFontInfo(QFontDatabase::systemFont(QFontDatabase::FixedFont)).family(); });
  return family;
}

// The default height: 12 points.
int default_pixels(int dpi) { return -gui_font_height(12, dpi); }

int ascent_descent(const QFontMetrics& m) { return m.ascent() + m.descent(); }

}  // namespace

QFont font_for(const GuiFont& g, int dpi) {
  QFont f;
  const QString face = QString::fromLatin1(g.face);
  if (face.isEmpty()) {
    f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  } else if (face.compare(QLatin1String("MS Gothic"), Qt::CaseInsensitive) == 0 &&
             !QFontDatabase::hasFamily(face)) {
    f.setFamilies({face, fixed_family()});
  } else {
    f.setFamilies({face});
  }
  f.setStyleHint(QFont::AnyStyle, g.antialiased ? QFont::PreferAntialias : QFont::NoAntialias);
  f.setWeight(g.bold ? QFont::Bold : QFont::Normal);
  f.setItalic(g.italic);
  f.setStrikeOut(g.strike_out);
  f.setUnderline(g.underline);
  // A negative height is the character height, which Qt's pixel size
  // measures; a positive one the cell height, to which the size is scaled.
  const int64_t h = g.height == 0 ? default_pixels(dpi) : std::abs(int64_t(g.height));
  f.setPixelSize(int(std::clamp<int64_t>(h, 1, kCoordinateLimit)));
  if (g.height > 0) {
    const int cell = ascent_descent(QFontMetrics(f));
    if (cell > 0) f.setPixelSize(int(std::max<int64_t>(1, (h * h + cell / 2) / cell)));
  }
  return f;
}

QString text_from_bytes(const char* text) {
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString s = utf8(QByteArrayView(text));
  if (utf8.hasError()) s = QString::fromLatin1(text);
  return s;
}

namespace {

// One line at (x, y), its cell filled first when the style is opaque.
void paint_line_of_text(QPainter& p, const GuiTextStyle& style, int x, int y, const QString& line) {
  const QFontMetrics m = p.fontMetrics();
  if (style.opaque)
    p.fillRect(QRect(x, y, m.horizontalAdvance(line), ascent_descent(m)), colour(style.background));
  p.drawText(QPointF(x, y + m.ascent()), line);
}

// The paragraph's lines at most `width` wide, broken between words; a
// word wider than that keeps a line of its own. Words are measured once,
// so long texts cost no more than their length.
void break_words(const QFontMetrics& m, const QString& paragraph, int width, QStringList& lines) {
  const QStringList words = paragraph.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  if (words.isEmpty()) {
    lines << QString();
    return;
  }
  const int64_t space = m.horizontalAdvance(QLatin1Char(' '));
  QString line;
  int64_t line_width = 0;
  for (const QString& w : words) {
    const int64_t word_width = m.horizontalAdvance(w);
    if (line.isEmpty()) {
      line = w;
      line_width = word_width;
    } else if (line_width + space + word_width <= width) {
      line += QLatin1Char(' ') + w;
      line_width += space + word_width;
    } else {
      lines << line;
      line = w;
      line_width = word_width;
    }
  }
  lines << line;
}

// The line cut at the end so that it and "..." fit in `width` (only the
// dots when nothing else does); the cut is found by halving.
QString with_ellipsis(const QFontMetrics& m, const QString& line, int width) {
  const QString dots = QStringLiteral("...");
  qsizetype fits = 0, over = line.size() + 1;  // fits: a length that fits
  while (over - fits > 1) {
    const qsizetype mid = fits + (over - fits) / 2;
    if (m.horizontalAdvance(line.left(mid) + dots) <= width) fits = mid;
    else over = mid;
  }
  return line.left(fits) + dots;
}

QPainter::RenderHints text_hints(const GuiFont& f) {
  return f.antialiased ? QPainter::TextAntialiasing : QPainter::RenderHints();
}

}  // namespace

void paint_text(QImage& image, const GuiTextStyle& style, int dpi, int x, int y, const QString& text) {
  QPainter p(&image);
  p.setRenderHints(text_hints(style.font));
  p.setFont(font_for(style.font, dpi));
  p.setPen(colour(style.color));
  paint_line_of_text(p, style, bounded(x), bounded(y), text);
}

void paint_draw_text(QImage& image, const GuiTextStyle& style, int dpi, const QString& text, const GuiRect& g,
                     uint32_t format) {
  const int l = bounded(g.left), t = bounded(g.top), r = bounded(g.right), b = bounded(g.bottom);
  QPainter p(&image);
  p.setRenderHints(text_hints(style.font));
  p.setFont(font_for(style.font, dpi));
  p.setPen(colour(style.color));
  // Clipped to the rectangle: an empty or inverted one shows nothing.
  if (!(format & kTextNoClip)) p.setClipRect(QRect(l, t, std::max(0, r - l), std::max(0, b - t)));
  const QFontMetrics m = p.fontMetrics();
  const int width = r - l;

  QStringList lines;
  if (format & kTextSingleLine) {
    lines << text;
  } else {
    QString s = text;
    s.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    for (const QString& paragraph : s.split(QLatin1Char('\n'))) {
      if (format & kTextWordBreak) break_words(m, paragraph, width, lines);
      else lines << paragraph;
    }
  }

  const int height = ascent_descent(m);
  int y = t;
  if (format & kTextSingleLine) {
    if (format & kTextBottom) y = b - height;
    else if (format & kTextVCenter) y = t + (b - t - height) / 2;
  }
  // Lines above or below what can show are passed over.
  const int shown_top = (format & kTextNoClip) ? 0 : std::max(t, 0);
  const int shown_bottom = (format & kTextNoClip) ? image.height() : std::min(b, image.height());
  for (QString line : lines) {
    if (y >= shown_bottom) break;
    if (y + height <= shown_top) {
      y += height;
      continue;
    }
    if ((format & kTextWordEllipsis) && m.horizontalAdvance(line) > width) line = with_ellipsis(m, line, width);
    const int w = m.horizontalAdvance(line);
    int x = l;
    if (format & kTextCenter) x = l + (width - w) / 2;
    else if (format & kTextRight) x = r - w;
    paint_line_of_text(p, style, x, y, line);
    y += height;
  }
}
