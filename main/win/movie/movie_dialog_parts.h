// Pieces both movie dialogs use: the column that shows a ROM, its
// plug-ins and controllers, the file filter, the ".rzq" name rule, and the
// author and description boxes.
#pragma once
#include <QGroupBox>
#include <QString>
#include <array>
#include <optional>
#include <string>

#include "main/win/dialogs/dialog_text.h"
#include "main/win/movie/movie_texts.h"

class QFormLayout;
class QHBoxLayout;
class QPushButton;
class QLabel;
class QLineEdit;

inline constexpr const char* kMovieFilter = "Tarvane movies(*.rzq);;All Files (*.*)";
// Longest author and description the boxes take, in characters.
constexpr int kMovieAuthorChars = 222;
constexpr int kMovieDescriptionChars = 256;

// A movie file name: ".rzq" is added unless the name ends with it in any
// letter case.
QString with_movie_extension(const QString& name);

// "Name:", "Country:", "CRC:", the four plug-ins and four controllers;
// further rows may follow (add_row).
class MovieSystemBox : public QGroupBox {
 public:
  MovieSystemBox(const char* title, QWidget* parent);
  void show_texts(const MovieSystemTexts& t);
  QLabel* add_row(const char* label);
  QString rom_name() const;
  QString country() const;
  QString crc() const;
  QString plugin(int i) const;      // 0 video, 1 sound, 2 input, 3 RSP
  QString controller(int n) const;  // 0-3

 private:
  QFormLayout* form_;
  QLabel* rom_name_;
  QLabel* country_;
  QLabel* crc_;
  std::array<QLabel*, 4> plugins_{};
  std::array<QLabel*, 4> controllers_{};
};

// The boxes both dialogs have: the movie file, filled with the default
// name, beside its "Browse..." button; the author; the description.
struct MovieTextBoxes {
  QLineEdit* file = nullptr;
  QPushButton* browse = nullptr;
  QHBoxLayout* file_row = nullptr;
  QLineEdit* author = nullptr;
  QLineEdit* description = nullptr;
};
MovieTextBoxes movie_text_boxes(QWidget* parent);
// Its text as UTF-8; none when it is empty.
std::optional<std::string> movie_text_of(const QLineEdit* box);

// "Couldn't start recording\nof \"%s\"." and the like, titled "VCR".
void show_vcr_refusal(QWidget* parent, const char* text, const QString& path);
