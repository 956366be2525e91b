// The Play Movie dialog: the movie file, what its header says (ROM,
// plug-ins, controllers, start, frames, length, re-records, author,
// description) beside the running system, the read-only switch and the
// pause-at frame. The movie side is read again on opening, on "Refresh",
// after "Browse..." and when the name box is left after an edit. A file
// that is no movie the player can read says so in the dialog, and OK then
// changes nothing.
#pragma once
#include <QDialog>

#include "main/win/movie/movie_dialog_parts.h"
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;

class PlayMovieDialog : public QDialog {
 public:
  explicit PlayMovieDialog(QWidget* parent);

  // Reads the named movie's header and shows it.
  void refresh();

  QLineEdit* file_box() const { return boxes_.file; }
  QLineEdit* author_box() const { return boxes_.author; }
  QLineEdit* description_box() const { return boxes_.description; }
  QLineEdit* pause_box() const { return pause_at_; }
  QCheckBox* read_only_box() const { return read_only_; }
  const MovieSystemBox* movie_box() const { return movie_; }
  const MovieSystemBox* local_box() const { return local_; }
  QString starts_from() const;
  QString frames() const;
  QString length() const;
  QString rerecords() const;
  // Why the named file could not be read ("" when it was).
  QString problem() const;

  void accept() override;

 private:
  void browse();

  MovieTextBoxes boxes_;
  QLineEdit* pause_at_;
  QCheckBox* read_only_;
  MovieSystemBox* movie_;
  MovieSystemBox* local_;
  QLabel* starts_from_;
  QLabel* frames_;
  QLabel* length_;
  QLabel* rerecords_;
  QLabel* problem_;
};

// The pause-at frame of a "Pause at frame:" entry: a signed number; an
// empty, unreadable or negative entry gives -1 (no pause).
int pause_at_frame_of(const std::string& entry);
