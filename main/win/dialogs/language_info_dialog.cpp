/*
 * Shows what the language table reports about the current language as selectable text. The
 * constructor reads the name and details once, so a dialog already open does not follow a later
 * change of language. The getters return what the labels show, including the substitute name for
 * the built-in English.
 */
#include "main/win/dialogs/language_info_dialog.h"

#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "main/win/config/language.h"
#include "main/win/dialogs/dialog_text.h"

namespace {

// A language names the dialog's texts by keys of their own; without the
// key the English text stays.
QString keyed_text(const char* key, const char* english) {
  // A translation equal to its key counts as missing. The key is no readable label, so the English
  // text is shown in its place.
  const std::string t = translate(key);
  return QString::fromStdString(t == key ? english : t);
}

QLabel* value(const std::string& text, QWidget* parent) {
  auto* l = new QLabel(QString::fromStdString(text), parent);
  // These strings come from the language's own data; as plain text, any markup in them is
  // displayed literally and not interpreted.
  l->setTextFormat(Qt::PlainText);
  l->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return l;
}

}  // namespace

LanguageInfoDialog::LanguageInfoDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(keyed_text(kLanguageInfoTitle, "Language Information"));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  const std::string name = languages.current_name();
  const LanguageInfo info = languages.info();
  // An empty name means that no language is selected and the built-in English is in use.
  language_ = value(name.empty() ? translate("English (built in)") : name, this);
  author_ = value(info.author, this);
  version_ = value(info.version, this);
  date_ = value(info.creation_date, this);
  // This label's English text is itself the lookup key, unlike the three below, which go through
  // keyed_text().
  form->addRow(tr_q("Language:"), language_);
  form->addRow(keyed_text(kLanguageInfoAuthorLabel, "Translation Author:"), author_);
  form->addRow(keyed_text(kLanguageInfoVersionLabel, "Version:"), version_);
  form->addRow(keyed_text(kLanguageInfoDateLabel, "Creation Date:"), date_);
  layout->addLayout(form);
  layout->addWidget(dialog_buttons(this, QDialogButtonBox::Ok));
  setMinimumWidth(340);
}

QString LanguageInfoDialog::language() const { return language_->text(); }
QString LanguageInfoDialog::author() const { return author_->text(); }
QString LanguageInfoDialog::version() const { return version_->text(); }
QString LanguageInfoDialog::creation_date() const { return date_->text(); }
