// The Record Movie dialog: the movie file, its author and description, the
// start (from power-on or from a snapshot taken now) and the running
// system the movie will name. OK starts the recorder; the dialog closes
// only when the recording could start.
#pragma once
#include <QDialog>

#include "main/win/movie/movie_dialog_parts.h"

class QLineEdit;
class QRadioButton;

class RecordMovieDialog : public QDialog {
 public:
  explicit RecordMovieDialog(QWidget* parent);

  QLineEdit* file_box() const { return boxes_.file; }
  QLineEdit* author_box() const { return boxes_.author; }
  QLineEdit* description_box() const { return boxes_.description; }
  QRadioButton* from_start_button() const { return from_start_; }
  QRadioButton* from_snapshot_button() const { return from_snapshot_; }
  const MovieSystemBox* settings_box() const { return settings_; }

  void accept() override;

 private:
  void browse();

  MovieTextBoxes boxes_;
  QRadioButton* from_start_;
  QRadioButton* from_snapshot_;
  MovieSystemBox* settings_;
};
