/*
 * Lets the user pick a video codec and remembers the choice in the settings. The constructor fills
 * the box and settles the first selection; from then on each change of selection rewrites the
 * description below. The codec is read back from the number stored with the selected item, so the
 * translated titles play no part in it.
 */
#include "main/win/dialogs/avi_codec_dialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include "main/win/dialogs/dialog_text.h"
#include "settings/settings.h"

namespace {

const char* codec_about(AviCodec c) {
  switch (c) {
    case AviCodec::Raw: return "Every picture as it is: large files, read by every program.";
    case AviCodec::Ffv1: return "Lossless compression: every pixel kept, files several times smaller.";
    case AviCodec::X264: return "H.264 compression: the smallest files; pictures are not kept exactly.";
  }
  return "";
}

}  // namespace

AviCodecDialog::AviCodecDialog(AviCodec current, QWidget* parent) : QDialog(parent) {
  setWindowTitle(tr_q("Video Compression"));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  codecs_ = new QComboBox(this);
  auto* model = qobject_cast<QStandardItemModel*>(codecs_->model());
  // Stays -1 until an available codec is met, and so also tells whether OK may be pressed.
  int chosen = -1;
  for (int i = 0; i < kAviCodecCount; ++i) {
    const AviCodec c = AviCodec(i);
    const bool available = avi_codec_available(c);
    QString title = tr_q(avi_codec_title(c));
    if (!available) title += " " + tr_q("(not available)");
    codecs_->addItem(title, i);
    // Row i is codec i because the items are appended in order, unavailable ones included; leaving
    // one out would grey the wrong row.
    if (!available) model->item(i)->setEnabled(false);
    // The first available codec is a fallback that `current` replaces when its turn comes. With 0
    // and 2 available and 2 current, chosen goes 0, then 2; with 1 current it stays 0.
    if (available && (c == current || chosen < 0)) chosen = i;
  }
  codecs_->setCurrentIndex(chosen < 0 ? 0 : chosen);
  form->addRow(tr_q("Compressor:"), codecs_);
  layout->addLayout(form);
  about_ = new QLabel(this);
  about_->setWordWrap(true);
  about_->setTextFormat(Qt::PlainText);
  // Room for two lines: a wrapped label is not given the height it needs.
  about_->setMinimumSize(400, 2 * about_->fontMetrics().lineSpacing());
  layout->addWidget(about_);
  QDialogButtonBox* buttons = dialog_buttons(this, QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  buttons->button(QDialogButtonBox::Ok)->setEnabled(chosen >= 0);
  layout->addWidget(buttons);
  // Connected only after the box is filled and about_ exists, because show_about() writes to that
  // label. The first description therefore needs the direct call that follows.
  connect(codecs_, &QComboBox::currentIndexChanged, this, [this] { show_about(); });
  show_about();
}

AviCodec AviCodecDialog::codec() const { return avi_codec_from_setting(codecs_->currentData().toInt()); }

void AviCodecDialog::show_about() { about_->setText(tr_q(codec_about(codec()))); }

// Cancelling returns before the setting is touched, so the earlier choice stays the one offered
// next time.
std::optional<AviCodec> choose_avi_codec(QWidget* parent) {
  AviCodecDialog dialog(avi_codec_from_setting(settings.avi_codec.get()), parent);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  settings.avi_codec = int(dialog.codec());
  return dialog.codec();
}
