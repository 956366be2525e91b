// What the program's dialogs share: translated texts and the translated
// button row.
#pragma once
#include <QDialogButtonBox>
#include <QString>

class QDialog;

// The translated text as a QString.
QString tr_q(const char* text);

// A button row of `buttons` (OK, Cancel, Close) with translated texts,
// wired to the dialog's accept and reject.
QDialogButtonBox* dialog_buttons(QDialog* dialog, QDialogButtonBox::StandardButtons buttons);
