/*
 * Collects the file name, texts and starting point for a new movie and passes them to
 * start_recording. The running system's side is filled once, in the constructor, and is for
 * display only: accept reads nothing back from it. The file box starts with the default name and
 * is changed by typing or by browse.
 */
#include "main/win/movie/record_movie_dialog.h"

#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "main/win/movie/movie_dialog_parts.h"
#include "movie/recorder.h"

RecordMovieDialog::RecordMovieDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(tr_q("Record Movie"));
  auto* layout = new QVBoxLayout(this);

  auto* form = new QFormLayout;
  boxes_ = movie_text_boxes(this);
  form->addRow(tr_q("Movie File:"), boxes_.file_row);
  form->addRow(tr_q("Author:"), boxes_.author);
  form->addRow(tr_q("Description:"), boxes_.description);
  from_start_ = new QRadioButton(tr_q("From Start"), this);
  from_snapshot_ = new QRadioButton(tr_q("From Snapshot"), this);
  // Both radio buttons have the dialog as parent, which makes them exclusive, so accept needs to
  // look only at from_snapshot_.
  from_start_->setChecked(true);
  auto* start_row = new QHBoxLayout;
  start_row->addWidget(from_start_);
  start_row->addWidget(from_snapshot_);
  start_row->addStretch(1);
  form->addRow(tr_q("Record From:"), start_row);
  layout->addLayout(form);

  settings_ = new MovieSystemBox("Settings", this);
  settings_->show_texts(local_system_texts());
  layout->addWidget(settings_);

  layout->addWidget(dialog_buttons(this, QDialogButtonBox::Ok | QDialogButtonBox::Cancel));
  connect(boxes_.browse, &QPushButton::clicked, this, [this] { this->browse(); });
  resize(520, sizeHint().height());
  boxes_.author->setFocus();
}

void RecordMovieDialog::browse() {
  QFileDialog dialog(this, tr_q("Record Movie"), QString(), kMovieFilter);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.selectFile(boxes_.file->text());
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  // Only a name picked here gets the extension; a name typed into the box is used as it stands.
  boxes_.file->setText(with_movie_extension(dialog.selectedFiles().front()));
}

void RecordMovieDialog::accept() {
  const QString name = boxes_.file->text();
  // The name is tested first, so an empty one is refused without start_recording being called; 0
  // is that function's success value.
  if (!name.isEmpty() &&
      start_recording(name.toStdString(), from_snapshot_->isChecked(), movie_text_of(boxes_.author),
                      movie_text_of(boxes_.description)) == 0) {
    QDialog::accept();
    return;
  }
  show_vcr_refusal(this, "Couldn't start recording\nof \"%s\".", name);
}
