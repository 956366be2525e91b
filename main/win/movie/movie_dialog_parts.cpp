/*
 * Builds the widgets the two movie dialogs share and turns box contents into values for the
 * recorder. MovieSystemBox creates its labels once, keeps pointers to them, and show_texts can
 * refill them as often as needed. movie_text_boxes only creates the boxes: the calling dialog
 * places them in its own layouts, and file_row has no parent until that happens.
 */
#include "main/win/movie/movie_dialog_parts.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>


namespace {

// Plain text keeps a ROM or plug-in name that contains markup from being rendered as rich text.
QLabel* value_label(QWidget* parent) {
  auto* l = new QLabel(parent);
  l->setTextFormat(Qt::PlainText);
  l->setTextInteractionFlags(Qt::TextSelectableByMouse);
  l->setMinimumWidth(180);
  return l;
}

}  // namespace

// "run" becomes "run.rzq" and "run.txt" becomes "run.txt.rzq", while "RUN.RZQ" stays as it is.
QString with_movie_extension(const QString& name) {
  return name.endsWith(".rzq", Qt::CaseInsensitive) ? name : name + ".rzq";
}

// form_ must exist before the first add_row, which appends to it. The plug-in labels stand in the
// order of MovieSystemTexts::plugins, since show_texts pairs the two by index.
MovieSystemBox::MovieSystemBox(const char* title, QWidget* parent) : QGroupBox(tr_q(title), parent) {
  form_ = new QFormLayout(this);
  form_->setLabelAlignment(Qt::AlignRight);
  rom_name_ = add_row("Name:");
  country_ = add_row("Country:");
  crc_ = add_row("CRC:");
  const char* plugin_labels[] = {"Video:", "Sound:", "Input:", "RSP:"};
  for (int i = 0; i < 4; ++i) plugins_[size_t(i)] = add_row(plugin_labels[i]);
  const char* controller_labels[] = {"Controller 1:", "Controller 2:", "Controller 3:", "Controller 4:"};
  for (int n = 0; n < 4; ++n) controllers_[size_t(n)] = add_row(controller_labels[n]);
}

QLabel* MovieSystemBox::add_row(const char* label) {
  QLabel* value = value_label(this);
  form_->addRow(tr_q(label), value);
  return value;
}

// Rows a dialog adds itself with add_row are not touched; the dialog fills those through the label
// it got back.
void MovieSystemBox::show_texts(const MovieSystemTexts& t) {
  auto q = [](const std::string& s) { return QString::fromStdString(s); };
  rom_name_->setText(q(t.rom_name));
  country_->setText(q(t.country));
  crc_->setText(q(t.crc));
  for (size_t i = 0; i < 4; ++i) plugins_[i]->setText(q(t.plugins[i]));
  for (size_t n = 0; n < 4; ++n) controllers_[n]->setText(q(t.controllers[n]));
}

QString MovieSystemBox::rom_name() const { return rom_name_->text(); }
QString MovieSystemBox::country() const { return country_->text(); }
QString MovieSystemBox::crc() const { return crc_->text(); }
QString MovieSystemBox::plugin(int i) const { return plugins_[size_t(i)]->text(); }
QString MovieSystemBox::controller(int n) const { return controllers_[size_t(n)]->text(); }

MovieTextBoxes movie_text_boxes(QWidget* parent) {
  MovieTextBoxes b;
  b.file = new QLineEdit(QString::fromStdString(default_movie_file_name()), parent);
  b.browse = new QPushButton(tr_q("Browse..."), parent);
  b.browse->setObjectName("browse");
  b.file_row = new QHBoxLayout;
  b.file_row->addWidget(b.file, 1);
  b.file_row->addWidget(b.browse);
  b.author = new QLineEdit(parent);
  b.author->setMaxLength(kMovieAuthorChars);
  b.description = new QLineEdit(parent);
  b.description->setMaxLength(kMovieDescriptionChars);
  return b;
}

std::optional<std::string> movie_text_of(const QLineEdit* box) {
  const QByteArray utf8 = box->text().toUtf8();
  if (utf8.isEmpty()) return std::nullopt;
  return utf8.toStdString();
}

void show_vcr_refusal(QWidget* parent, const char* text, const QString& path) {
  // The path goes where the (translated) text has "%s"; the text itself is
  // never a format.
  QString message = tr_q(text);
  // Done after translation, because tr_q is given the text with its "%s" still in place.
  message.replace("%s", path);
  QMessageBox box(QMessageBox::Warning, tr_q("VCR"), message, QMessageBox::Ok, parent);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}
