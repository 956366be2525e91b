/*
 * Turns translated strings into Qt text and builds the dialogs' button rows on top of that.
 */
#include "main/win/dialogs/dialog_text.h"

#include <QDialog>
#include <QPushButton>

#include "main/win/config/language.h"

QString tr_q(const char* text) { return QString::fromStdString(translate(text)); }

QDialogButtonBox* dialog_buttons(QDialog* dialog, QDialogButtonBox::StandardButtons buttons) {
  auto* box = new QDialogButtonBox(buttons, dialog);
  const std::pair<QDialogButtonBox::StandardButton, const char*> texts[] = {
      {QDialogButtonBox::Ok, "OK"}, {QDialogButtonBox::Cancel, "Cancel"}, {QDialogButtonBox::Close, "Close"}};
  // button() gives null for a button that was not requested, so one table serves every
  // combination.
  for (const auto& [which, text] : texts)
    if (QPushButton* b = box->button(which)) b->setText(tr_q(text));
  QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  // Close has the reject role, so it ends the dialog just as Cancel does.
  QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  return box;
}
