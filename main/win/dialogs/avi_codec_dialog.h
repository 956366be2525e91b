// The video codec choice at the start of an AVI capture: the codecs the
// capture can write, those this FFmpeg build lacks greyed. The choice is
// kept in the settings and offered again next time.
#pragma once
#include <QDialog>
#include <optional>

#include "capture/avi_file.h"

class QComboBox;
class QLabel;

class AviCodecDialog : public QDialog {
 public:
  // Offers the codecs with `current` chosen (the first available one when
  // it is not available).
  AviCodecDialog(AviCodec current, QWidget* parent);
  AviCodec codec() const;
  QComboBox* codec_box() const { return codecs_; }

 private:
  void show_about();
  QComboBox* codecs_;
  QLabel* about_;
};

// Asks for the codec, starting from the stored one; on OK the choice is
// stored in the settings. None when cancelled.
std::optional<AviCodec> choose_avi_codec(QWidget* parent);
