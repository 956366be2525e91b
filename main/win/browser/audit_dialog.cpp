/*
 * Drives a ListDigest from three buttons and shows its reports. The constructor wires the buttons
 * and callbacks, start() switches the buttons over, and finished() switches them back and saves
 * what was found. The callbacks arrive on the window thread, so they touch the widgets directly.
 */
#include "main/win/browser/audit_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

AuditDialog::AuditDialog(RomCatalogue& catalogue, QWidget* parent)
    : QDialog(parent), catalogue_(catalogue), digest_(catalogue) {
  setWindowTitle(qs(tr("Audit ROMs")));
  number_ = new QLabel;
  path_ = new QLabel;
  // Plain text keeps a path with characters such as < from being read as markup.
  path_->setTextFormat(Qt::PlainText);
  path_->setMinimumWidth(420);
  path_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  state_ = new QLabel;
  bar_ = new QProgressBar;
  // 0 means a file has just begun, and a report of p percent is shown as p + 1: 0 gives 1, and 100
  // gives 101, the full bar.
  bar_->setRange(0, 101);
  bar_->setValue(0);
  bar_->setTextVisible(false);
  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(qs(tr("ROM"))), 0, 0);
  grid->addWidget(number_, 0, 1);
  grid->addWidget(new QLabel(qs(tr("File Name"))), 1, 0);
  grid->addWidget(path_, 1, 1);
  grid->addWidget(bar_, 2, 0, 1, 2);
  grid->addWidget(state_, 3, 0, 1, 2);
  grid->setColumnStretch(1, 1);

  start_ = new QPushButton(qs(tr("Start")));
  stop_ = new QPushButton(qs(tr("Stop")));
  close_ = new QPushButton(qs(tr("Close")));
  stop_->setEnabled(false);
  start_->setEnabled(!catalogue_.records().empty());
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(start_);
  buttons->addWidget(stop_);
  buttons->addWidget(close_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(buttons);

  connect(start_, &QPushButton::clicked, this, [this] { start(); });
  connect(stop_, &QPushButton::clicked, this, [this] { stop(); });
  connect(close_, &QPushButton::clicked, this, &QDialog::reject);

  digest_.on_record = [this](size_t number, const std::string& path) {
    number_->setText(QString("%1 / %2").arg(number).arg(total_));
    path_->setText(qs(path));
    bar_->setValue(0);
  };
  digest_.on_progress = [this](int percent) { bar_->setValue(percent + 1); };
  digest_.on_finished = [this](bool stopped) { finished(stopped); };
}

// Stopping here delivers the last reports while the labels and the callbacks' target still exist.
AuditDialog::~AuditDialog() { digest_.stop(); }

// Hides QObject::tr and uses the catalogue's translator; without one the text comes back
// unchanged.
std::string AuditDialog::tr(const char* text) const {
  const Translator& t = catalogue_.translator();
  return t ? t(text) : std::string(text);
}

void AuditDialog::start() {
  total_ = catalogue_.records().size();
  if (total_ == 0 || !digest_.start()) return;
  start_->setEnabled(false);
  stop_->setEnabled(true);
  state_->clear();
}

void AuditDialog::stop() { digest_.stop(); }

void AuditDialog::finished(bool stopped) {
  start_->setEnabled(!catalogue_.records().empty());
  stop_->setEnabled(false);
  state_->setText(qs(tr(stopped ? "Stopped" : "Done")));
  // The names found go into the cache now, not only at exit.
  if (catalogue_.changed()) catalogue_.write_cache();
}

// QDialog::reject() ends here, so the Close button, Escape and closing the window all stop the
// run.
void AuditDialog::done(int result) {
  digest_.stop();
  QDialog::done(result);
}
