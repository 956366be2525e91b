/*
 * Builds the dialog once, in its constructor: the icon beside the name and purpose, the library
 * versions below, then an OK button. Nothing is kept in members, since the widgets belong to the
 * dialog through their Qt parent.
 */
#include "main/win/dialogs/about_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

extern "C" {
#include <libavformat/avformat.h>
#include <lua.h>
#include <zlib.h>
}

#include "main/win/app_icon.h"
#include "main/win/dialogs/dialog_text.h"

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(tr_q("About Tarvane"));
  auto* layout = new QVBoxLayout(this);
  auto* head = new QHBoxLayout;
  auto* icon = new QLabel(this);
  icon->setPixmap(app_icon().pixmap(64, 64));
  head->addWidget(icon, 0, Qt::AlignTop);
  auto* text = new QVBoxLayout;
  auto* name = new QLabel("Tarvane  0.5", this);
  // The size is taken relative to the label's own font, so the heading follows the desktop's font
  // setting: 10 points become 16.
  QFont big = name->font();
  big.setPointSizeF(big.pointSizeF() * 1.6);
  big.setBold(true);
  name->setFont(big);
  text->addWidget(name);
  auto* what = new QLabel(tr_q("Tarvane - Nintendo 64 emulator"), this);
  text->addWidget(what);
  auto* purpose = new QLabel(tr_q("Built for tool-assisted play: frame-exact runs, savestates, input movies "
                                  "with re-record counting, Lua scripting and AVI capture."),
                             this);
  purpose->setWordWrap(true);
  text->addWidget(purpose);
  head->addLayout(text, 1);
  layout->addLayout(head);

  // Each arg() fills the lowest-numbered marker still left, so the order of the calls must match
  // %1 to %4, while a translation may place the markers in another order. qVersion() reports the
  // Qt library loaded at run time; the other three are macros fixed at build time. LUA_RELEASE
  // already begins with "Lua", so %4 has no name in front of it.
  const QString libraries = tr_q("Built with Qt %1, FFmpeg (libavformat %2), zlib %3 and %4.")
                                .arg(QString::fromLatin1(qVersion()))
                                .arg(QString::fromLatin1(AV_STRINGIFY(LIBAVFORMAT_VERSION)))
                                .arg(QString::fromLatin1(ZLIB_VERSION))
                                .arg(QString::fromLatin1(LUA_RELEASE));
  auto* built = new QLabel(libraries, this);
  built->setWordWrap(true);
  built->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(built);
  layout->addWidget(dialog_buttons(this, QDialogButtonBox::Ok));
  setMinimumWidth(440);
}
