/*
 * Fills a dialog with one ROM's values from the catalogue and writes back what the user edits. The
 * digest is the one asynchronous path: calculate() reads the file on thread_, whose reports come
 * back as queued calls that end in calculated(). Closing by OK or Cancel passes through done(),
 * which joins the thread and delivers those calls before the dialog finishes. On OK the comment
 * and the plug-in choices are compared with the values last known to be stored, so that only
 * changes are written.
 */
#include "main/win/browser/rom_properties_dialog.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstring>

#include "plugins/plugin_api.h"
#include "plugins/plugin_host.h"
#include "rom/rom_image.h"

namespace {

// The plug-in lists in slot order, with the kind each one lists.
struct PluginRow {
  const char* label;
  int type;
};
constexpr PluginRow kPluginRows[4] = {
    {"Graphics", PLUGIN_TYPE_GFX},
    {"Input", PLUGIN_TYPE_INPUT},
    {"Sound", PLUGIN_TYPE_AUDIO},
    {"RSP", PLUGIN_TYPE_RSP},
};

QString qs(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

RomPropertiesDialog::RomPropertiesDialog(RomCatalogue& catalogue, size_t index, bool rom_running,
                                         QWidget* parent)
    : QDialog(parent), catalogue_(catalogue), index_(index) {
  const RomProperties p = catalogue_.properties(index);
  // The path identifies the record later, should its place in the catalogue change; the internal
  // name is the key of the plug-in choices.
  path_ = p.path;
  internal_name_ = p.internal_name;
  setWindowTitle(qs(tr("ROM Properties")));

  auto* form = new QFormLayout;
  // Each field is kept under its untranslated label, so field() finds it whatever language the row
  // shows.
  auto make_field = [&](const char* label, const std::string& value) {
    auto* edit = new QLineEdit(qs(value));
    edit->setReadOnly(true);
    edit->setCursorPosition(0);
    edit->setMinimumWidth(360);
    fields_.push_back({label, edit});
    return edit;
  };
  for (const auto& [label, value] :
       std::initializer_list<std::pair<const char*, const std::string&>>{
           {"File Name", p.path}, {"Good Name", p.good_name}, {"Internal Name", p.internal_name},
           {"Size", p.size}, {"Country", p.country}, {"CRC", p.header_code}})
    form->addRow(qs(tr(label)), make_field(label, value));

  // The digest: its text, "Calculate" and the progress of reading the file.
  calculate_ = new QPushButton(qs(tr("Calculate")));
  calculate_->setEnabled(!rom_running);
  auto* md5_row = new QHBoxLayout;
  md5_row->addWidget(make_field("MD5", p.md5), 1);
  md5_row->addWidget(calculate_);
  form->addRow(qs(tr("MD5")), md5_row);
  bar_ = new QProgressBar;
  // The bar shows percent + 1: a report of 0 already moves it to 1, and 100 fills it at 101, which
  // leaves 0 for not started.
  bar_->setRange(0, 101);
  bar_->setValue(0);
  bar_->setTextVisible(false);
  bar_text_ = new QLabel;
  bar_text_->setMinimumWidth(40);
  auto* bar_row = new QHBoxLayout;
  bar_row->addWidget(bar_, 1);
  bar_row->addWidget(bar_text_);
  form->addRow(QString(), bar_row);

  comment_ = new QLineEdit(qs(p.comment));
  comment_->setMaxLength(int(kPropertiesCommentMax));
  // Read back from the widget after setMaxLength() has cut it, so a longer stored comment does not
  // look like an edit in accept().
  shown_comment_ = comment_->text();
  form->addRow(qs(tr("Comments")), comment_);

  // The per-ROM plug-ins: the listed ones of each kind, an empty entry for
  // "no choice of its own", and a stored name that is not listed kept as it
  // is so that OK does not lose it.
  stored_ = catalogue_.rom_plugin_choices(internal_name_);
  const std::string stored[4] = {stored_.graphics, stored_.input, stored_.sound, stored_.rsp};
  auto* group = new QGroupBox(qs(tr("Plugins")));
  auto* plugin_form = new QFormLayout(group);
  // With the overwrite setting on, the boxes and the button are disabled, and accept() takes the
  // disabled button as the sign to write no choices.
  const bool per_rom = !plugin_settings.overwrite_plugins_settings;
  for (int slot = 0; slot < 4; ++slot) {
    auto* box = new QComboBox;
    box->addItem(QString());
    for (const PluginEntry& e : plugin_list())
      if (e.type == kPluginRows[slot].type) box->addItem(qs(e.name));
    if (!stored[slot].empty()) {
      int at = box->findText(qs(stored[slot]), Qt::MatchExactly);
      if (at < 0) {
        box->addItem(qs(stored[slot]));
        at = box->count() - 1;
      }
      box->setCurrentIndex(at);
    }
    box->setEnabled(per_rom);
    plugins_[slot] = box;
    plugin_form->addRow(qs(tr(kPluginRows[slot].label)), box);
  }
  save_plugins_ = new QPushButton(qs(tr("Save Plugins")));
  save_plugins_->setEnabled(per_rom);
  plugin_form->addRow(QString(), save_plugins_);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  buttons->button(QDialogButtonBox::Ok)->setText(qs(tr("OK")));
  buttons->button(QDialogButtonBox::Cancel)->setText(qs(tr("Cancel")));
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(group);
  layout->addWidget(buttons);

  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(calculate_, &QPushButton::clicked, this, [this] { calculate(); });
  connect(save_plugins_, &QPushButton::clicked, this, [this] { save_plugins(); });
}

// Destroying a joinable std::thread ends the program, and the worker still uses this object, so it
// is joined here if done() never ran.
RomPropertiesDialog::~RomPropertiesDialog() {
  if (thread_.joinable()) thread_.join();
}

// Hides QObject::tr() inside this class; gives the text itself when no translator is set.
std::string RomPropertiesDialog::tr(const char* text) const {
  const Translator& t = catalogue_.translator();
  return t ? t(text) : std::string(text);
}

QLineEdit* RomPropertiesDialog::field(const char* label) const {
  for (const auto& [name, edit] : fields_)
    if (std::strcmp(name, label) == 0) return edit;
  return nullptr;
}

// Tries the remembered place first and then searches by path, so a reordered catalogue still gives
// the right record; -1 means it is gone.
int RomPropertiesDialog::record_index() const {
  const auto& records = catalogue_.records();
  if (index_ < records.size() && records[index_].path == path_) return int(index_);
  for (size_t i = 0; i < records.size(); ++i)
    if (records[i].path == path_) return int(i);
  return -1;
}

void RomPropertiesDialog::calculate() {
  // A finished thread stays joinable until joined, and assigning over a joinable std::thread
  // terminates the program, so the old one is joined first.
  if (thread_.joinable()) {
    if (!digest_done_.load()) return;  // one digest at a time
    thread_.join();
  }
  calculate_->setEnabled(false);
  bar_->setValue(0);
  bar_text_->clear();
  digest_done_.store(false);
  // The file is read on its own thread; progress and the result come back
  // as queued calls, so only this thread touches the dialog and the records.
  thread_ = std::thread([this, path = path_] {
    uint8_t digest[16];
    const bool ok = digest_rom_file(path, digest, [this](int percent) {
                      QMetaObject::invokeMethod(
                          this,
                          [this, percent] {
                            bar_->setValue(percent + 1);
                            bar_text_->setText(QString::number(percent) + "%");
                          },
                          Qt::QueuedConnection);
                    }) == 0;
    const std::string md5 = ok ? md5_text(digest) : std::string();
    QMetaObject::invokeMethod(this, [this, ok, md5] { calculated(ok, md5); }, Qt::QueuedConnection);
    // Set only after the result is posted, so whoever sees it true knows that calculated() has
    // already been queued.
    digest_done_.store(true);
  });
}

// Runs on the dialog's thread. A failed read leaves the shown MD5 and good name as they were and
// lets the user try again.
void RomPropertiesDialog::calculated(bool ok, const std::string& md5) {
  calculate_->setEnabled(true);
  if (!ok) {
    bar_text_->setText(qs(tr("Could not read the file")));
    return;
  }
  const std::string good_name = catalogue_.apply_calculated_digest(index_, path_, md5);
  field("MD5")->setText(qs(md5));
  field("Good Name")->setText(qs(good_name));
  field("Good Name")->setCursorPosition(0);
}

void RomPropertiesDialog::wait_for_digest() {
  if (!thread_.joinable()) return;
  thread_.join();
  // The digest's last reports are still queued: the result reaches the
  // record even when the dialog closes before it arrived.
  QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

// The SLOT_ constants index plugins_, so they must agree with the order of kPluginRows, in which
// the boxes were made.
RomPluginChoices RomPropertiesDialog::chosen() const {
  auto name = [this](int slot) { return plugins_[slot]->currentText().toStdString(); };
  return {name(SLOT_GFX), name(SLOT_INPUT), name(SLOT_AUDIO), name(SLOT_RSP)};
}

// Writes at once, without waiting for OK. stored_ moves on only after success, so a failed save
// still counts as a change when OK is pressed.
bool RomPropertiesDialog::save_plugins() {
  const RomPluginChoices c = chosen();
  if (!catalogue_.save_rom_plugin_choices(c, internal_name_)) return false;
  stored_ = c;
  return true;
}

void RomPropertiesDialog::accept() {
  const int i = record_index();
  if (i >= 0 && comment_->text() != shown_comment_)
    catalogue_.set_comment(size_t(i), comment_->text().toStdString());
  if (save_plugins_->isEnabled() && chosen() != stored_) save_plugins();
  // QDialog::accept() goes on to done(), so a digest still running is waited for after the edits
  // are written.
  QDialog::accept();
}

void RomPropertiesDialog::done(int result) {
  wait_for_digest();
  QDialog::done(result);
}
