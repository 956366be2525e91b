/*
 * Shows what a movie file's header says beside the running system, then hands the file to the
 * player. refresh is the one path from file to dialog: it reads the header of the file named in
 * the box and rewrites the movie side and the two text boxes. The modified flags of the line edits
 * carry state between the steps: on the file box the flag means the name was typed since the last
 * refresh, and on author and description it means the user has typed a replacement for the movie's
 * own text. accept reads the header again before it starts playback.
 */
#include "main/win/movie/play_movie_dialog.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringDecoder>
#include <QVBoxLayout>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "core/ui/ui_services.h"
#include "main/win/movie/movie_dialog_parts.h"
#include "movie/recorder.h"

namespace {

// A header text decoded from UTF-8; none when it is not valid UTF-8.
std::optional<QString> from_utf8(const std::string& bytes) {
  QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  // The decoding takes place in this conversion to QString, so hasError has to be asked after it.
  // Stateless makes a sequence cut off at the end an error instead of input to be continued.
  const QString text = decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
  if (decode.hasError()) return std::nullopt;
  return text;
}

// The text box shows the movie's text, a stand-in for an empty one, or
// stays as it was for a text that is not UTF-8. The box counts as not
// edited, so OK keeps what the file holds unless the user changes it.
void show_movie_text(QLineEdit* box, const std::string& bytes, const char* when_empty) {
  if (const std::optional<QString> text = from_utf8(bytes))
    box->setText(text->isEmpty() ? tr_q(when_empty) : *text);
  // setText has already cleared the flag; this covers text that is not UTF-8, where setText is
  // skipped and an earlier edit could still be marked.
  box->setModified(false);
}

// The text to give the player: the box's, once the user has edited it.
std::optional<std::string> edited_text(const QLineEdit* box) {
  // An edited box that is now empty gives an empty string, not none, so clearing the box differs
  // from leaving it alone.
  if (!box->isModified()) return std::nullopt;
  return box->text().toUtf8().toStdString();
}

QString problem_text(int status) {
  if (status == MOVIE_FILE_NOT_FOUND) return tr_q("The movie file could not be opened.");
  QString text = tr_q("This file is not a movie that can be played: %s.");
  return text.replace("%s", tr_q(movie_status_name(status)));
}

}  // namespace

int pause_at_frame_of(const std::string& entry) {
  const char* begin = entry.c_str();
  char* end = nullptr;
  // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would reject
  // a good number.
  errno = 0;
  const long v = std::strtol(begin, &end, 10);
  while (end && (*end == ' ' || *end == '\t')) ++end;
  // Nothing but blanks may follow the number: "120 " gives 120, "12x" and "-5" give -1. Where long
  // is 32 bits, a number too large shows as ERANGE; where it is wider, the INT_MAX test catches
  // it.
  if (end == begin || *end != '\0' || errno == ERANGE || v < 0 || v > INT_MAX) return -1;
  return int(v);
}

PlayMovieDialog::PlayMovieDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(tr_q("Play Movie"));
  auto* layout = new QVBoxLayout(this);

  boxes_ = movie_text_boxes(this);
  auto* refresh_button = new QPushButton(tr_q("Refresh"), this);
  refresh_button->setObjectName("refresh");
  boxes_.file_row->addWidget(refresh_button);
  auto* top = new QFormLayout;
  top->addRow(tr_q("Movie File:"), boxes_.file_row);
  layout->addLayout(top);
  problem_ = new QLabel(this);
  problem_->setTextFormat(Qt::PlainText);
  problem_->setStyleSheet("color: #b00000");
  problem_->setWordWrap(true);
  // Its line stays reserved, so the dialog does not jump.
  problem_->setMinimumHeight(problem_->fontMetrics().lineSpacing());
  layout->addWidget(problem_);

  auto* sides = new QHBoxLayout;
  movie_ = new MovieSystemBox("Movie", this);
  starts_from_ = movie_->add_row("Starts From:");
  frames_ = movie_->add_row("Frames:");
  length_ = movie_->add_row("Length:");
  rerecords_ = movie_->add_row("Re-records:");
  local_ = new MovieSystemBox("Your Settings", this);
  local_->show_texts(local_system_texts());
  sides->addWidget(movie_, 1);
  sides->addWidget(local_, 1);
  // This box lacks the four extra rows of the movie box; aligning it to the top keeps the shared
  // rows level.
  sides->setAlignment(local_, Qt::AlignTop);
  layout->addLayout(sides);

  auto* form = new QFormLayout;
  form->addRow(tr_q("Author:"), boxes_.author);
  form->addRow(tr_q("Description:"), boxes_.description);
  auto* options = new QHBoxLayout;
  read_only_ = new QCheckBox(tr_q("Open Read-Only"), this);
  read_only_->setChecked(read_only());
  pause_at_ = new QLineEdit(this);
  pause_at_->setMaximumWidth(120);
  options->addWidget(read_only_);
  options->addSpacing(24);
  options->addWidget(new QLabel(tr_q("Pause at frame:"), this));
  options->addWidget(pause_at_);
  options->addStretch(1);
  form->addRow(QString(), options);
  layout->addLayout(form);

  layout->addWidget(dialog_buttons(this, QDialogButtonBox::Ok | QDialogButtonBox::Cancel));
  connect(boxes_.browse, &QPushButton::clicked, this, [this] { this->browse(); });
  connect(refresh_button, &QPushButton::clicked, this, [this] { this->refresh(); });
  connect(boxes_.file, &QLineEdit::editingFinished, this, [this] {
    // editingFinished also comes when the box loses focus without a change; rereading then would
    // throw away an author or description the user has typed.
    if (boxes_.file->isModified()) this->refresh();
  });
  boxes_.file->setFocus();
  // Has to follow the creation of the labels and boxes, since it writes to them.
  refresh();
  resize(720, sizeHint().height());
}

void PlayMovieDialog::refresh() {
  boxes_.file->setModified(false);
  log_line(LogLevel::Normal, "[VCR]:refreshing movie info...");
  int status = MOVIE_SUCCESS;
  const MovieHeader h = movie_header_info(boxes_.file->text().toStdString(), &status);
  problem_->setText(status == MOVIE_SUCCESS ? QString() : problem_text(status));
  movie_->show_texts(movie_system_texts(h));
  starts_from_->setText(tr_q(h.from_snapshot() ? "Snapshot" : "Start"));
  frames_->setText(QString::fromStdString(movie_frames_text(h)));
  rerecords_->setText(QString::number(int(h.u32(movie_field::kRerecords))));
  length_->setText(QString::fromStdString(movie_length_text(h.vi_count(), h.u8(movie_field::kVisPerSecond))));
  log_line(LogLevel::Normal, "[VCR]:refreshing movie author and description...");
  show_movie_text(boxes_.author, h.text(movie_field::kAuthor, movie_field::kAuthorWidth), "(too lazy to type name)");
  show_movie_text(boxes_.description, h.text(movie_field::kDescription, movie_field::kDescriptionWidth),
                  "(no description entered)");
  log_line(LogLevel::Normal, "[VCR]:done refreshing");
}

void PlayMovieDialog::browse() {
  QFileDialog dialog(this, tr_q("Play Movie"), QString(), kMovieFilter);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setOption(QFileDialog::ReadOnly, false);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  boxes_.file->setText(dialog.selectedFiles().front());
  // setText clears the modified flag, so the editingFinished handler would not bring this about.
  refresh();
}

QString PlayMovieDialog::starts_from() const { return starts_from_->text(); }
QString PlayMovieDialog::frames() const { return frames_->text(); }
QString PlayMovieDialog::length() const { return length_->text(); }
QString PlayMovieDialog::rerecords() const { return rerecords_->text(); }
QString PlayMovieDialog::problem() const { return problem_->text(); }

void PlayMovieDialog::accept() {
  const QString name = boxes_.file->text();
  const char* refusal = "Couldn't start playback\nof \"%s\".";
  if (name.isEmpty()) return show_vcr_refusal(this, refusal, name);
  // A file the player cannot read is refused before the player is asked:
  // asking would end the movie that runs now.
  if (boxes_.file->isModified()) refresh();
  int status = MOVIE_SUCCESS;
  // Read again because the file may have changed or gone since it was shown; on failure refresh
  // puts the reason in the dialog.
  movie_header_info(name.toStdString(), &status);
  if (status != MOVIE_SUCCESS) {
    refresh();
    return show_vcr_refusal(this, refusal, name);
  }
  // Both settings are in place before start_playback runs. If it fails, the pause frame is taken
  // back to -1, while the read-only switch keeps its new value.
  set_read_only(read_only_->isChecked());
  set_pause_at_frame(pause_at_frame_of(pause_at_->text().toStdString()));
  if (start_playback(name.toStdString(), edited_text(boxes_.author), edited_text(boxes_.description)) != 0) {
    set_pause_at_frame(-1);
    return show_vcr_refusal(this, refusal, name);
  }
  QDialog::accept();
}
