/*
 * Builds a tabbed dialog that edits copies of the settings, hotkeys and ROM directories, and
 * carries them to the live objects only in apply(). Widget handlers write into the copies and call
 * changed(), which enables the Apply button. The plug-in choice is the exception: it stays in the
 * lists until apply() reads it from there. While a ROM runs, the core and the plug-ins are locked
 * and left out. OK applies and closes; Cancel drops what has not been applied.
 */
#include "main/win/settings/settings_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSlider>
#include <QStyleOptionSlider>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "main/win/config/language.h"
#include "main/win/settings/hotkey_capture.h"
#include "platform/ascii.h"
#include "platform/dynlib.h"
#include "plugins/plugin_host.h"
#include "rom/rom_catalogue.h"

namespace {

QString tr_text(const char* s) { return QString::fromStdString(translate(s)); }
QString qs(const std::string& s) { return QString::fromStdString(s); }

constexpr const char* kCapturingText = "...type hotkey...";
constexpr int kSpeedSliderMin = 1;
constexpr int kSpeedSliderMax = 200;
constexpr int kSpeedSliderStep = 10;
constexpr int kSpeedSliderTick = 100;

// The switches of the pages: the object name is the setting's key.
struct CheckSetting {
  const char* key;
  const char* text;
  // A pointer to member rather than to a value, so that the table is tied to no particular
  // Settings object.
  Setting<int> Settings::*member;
};

// The tables give the order of the boxes on the page. A switch added to one of them also needs an
// entry in kEditedNumbers, or apply() would not carry it to the live settings.
const CheckSetting kGeneralChecks[] = {
    {"Show FPS", "Show frames per second (FPS)", &Settings::show_fps},
    {"Show VIS", "Show vertical interrupts per second (VI/s)", &Settings::show_vis},
    {kLimitVisKey, "Limit VIs (auto)", &Settings::limit_vis},
    {"Alert Bad roms", "Ask before running a bad ROM dump", &Settings::alert_bad_roms},
    {"Alert Hacked roms", "Ask before running a hacked ROM", &Settings::alert_hacked_roms},
    {"Alert Saves errors", "Show savestate error messages", &Settings::alert_saves_errors},
    {"Compressed Ini", "Keep the ROM database compressed", &Settings::compressed_ini},
};

const CheckSetting kAdvancedChecks[] = {
    {"Start Full Screen", "Start emulation in full screen", &Settings::start_full_screen},
    {"Pause when not active", "Pause when the window is not active", &Settings::pause_when_not_active},
    {"Overwrite Plugins Settings", "Use global plugins settings", &Settings::overwrite_plugins_settings},
    {"Use Toolbar", "Show the toolbar", &Settings::use_toolbar},
    {"Use Statusbar", "Show the status bar", &Settings::use_statusbar},
    {"Auto Increment Save Slot", "Advance the save slot after each save", &Settings::auto_increment_save_slot},
};

// Unlike the processor core, these stay editable and are applied while a ROM runs.
const CheckSetting kCompatibilityChecks[] = {
    {"No Audio Delay", "No audio delay", &Settings::no_audio_delay},
    {"No Compiled Jump", "No compiled jump", &Settings::no_compiled_jump},
};

// Every number the pages edit apart from the processor core.
Setting<int> Settings::*const kEditedNumbers[] = {
    &Settings::show_fps, &Settings::show_vis, &Settings::limit_vis, &Settings::alert_bad_roms,
    &Settings::alert_hacked_roms, &Settings::alert_saves_errors, &Settings::compressed_ini,
    &Settings::use_fps_modifier, &Settings::fps_modifier, &Settings::start_full_screen,
    &Settings::pause_when_not_active, &Settings::overwrite_plugins_settings, &Settings::use_toolbar,
    &Settings::use_statusbar, &Settings::auto_increment_save_slot, &Settings::no_audio_delay,
    &Settings::no_compiled_jump, &Settings::recursion, &Settings::default_plugins_dir,
    &Settings::default_saves_dir, &Settings::default_screenshots_dir,
};

// Describes one plug-in list: type selects the entries offered in it, and file is the setting that
// receives the chosen entry's file name.
struct PluginSlotInfo {
  const char* key;    // the [Plugins] key, also the list's object name
  const char* title;
  int type;
  SettingText Settings::*file;
};
// In PluginSlot order.
const PluginSlotInfo kPluginSlots[4] = {
    {"Graphics", "Video (graphics) plugin", PLUGIN_TYPE_GFX, &Settings::plugin_graphics},
    {"Input", "Input plugin", PLUGIN_TYPE_INPUT, &Settings::plugin_input},
    {"Sound", "Audio plugin", PLUGIN_TYPE_AUDIO, &Settings::plugin_sound},
    {"RSP", "RSP plugin", PLUGIN_TYPE_RSP, &Settings::plugin_rsp},
};
// The order is shared with the button arrays and with the switch in plugin_call(): 0 configures, 1
// tests, 2 shows the about box.
constexpr const char* kPluginEntries[3] = {"DllConfig", "DllTest", "DllAbout"};

// Ties a directory's own path to the switch that replaces it with the default. The path is kept
// while the switch is on, so turning it off brings the old path back.
struct DirectoryKind {
  const char* title;
  const char* default_key;
  const char* path_key;
  Setting<int> Settings::*use_default;
  SettingText Settings::*path;
};
const DirectoryKind kDirectoryKinds[] = {
    {"Plugins Directory", "Default Plugins Directory", "Plugins Directory", &Settings::default_plugins_dir,
     &Settings::plugins_dir},
    {"Saves Directory", "Default Saves Directory", "Saves Directory", &Settings::default_saves_dir,
     &Settings::saves_dir},
    {"Screenshots Directory", "Default Screenshots Directory", "Screenshots Directory",
     &Settings::default_screenshots_dir, &Settings::screenshots_dir},
};

// Stored directories end in '/'.
std::string with_slash(std::string s) {
  // "saves" becomes "saves/" and "saves/" stays as it is. An empty path stays empty, since a slash
  // alone would name the root directory.
  if (!s.empty() && s.back() != '/') s += '/';
  return s;
}

// Used both to refuse a directory that is already listed and, in apply(), to find those the user
// removed, so both go by the same notion of equal.
bool listed_directory(const std::vector<std::string>& dirs, const std::string& dir) {
  return std::any_of(dirs.begin(), dirs.end(), [&](const std::string& d) { return iequals(d, dir); });
}

// The speed slider with its one tick mark, at 100 percent.
class SpeedSlider : public QSlider {
 public:
  explicit SpeedSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    setRange(kSpeedSliderMin, kSpeedSliderMax);
    setSingleStep(kSpeedSliderStep);
    setPageStep(kSpeedSliderStep);
    // The extra 8 pixels make room for the tick line, which is drawn in the lowest ones.
    setMinimumHeight(sizeHint().height() + 8);
  }

 protected:
  // Draws the normal slider first, then a short line where the middle of the handle stands at 100.
  // The middle travels only the groove width less the handle width. With a groove from 0, 219
  // wide, and a handle of 20, the span is 199, value 100 lies 99 along it, and the line is at 0 +
  // 10 + 99 = 109.
  void paintEvent(QPaintEvent* e) override {
    QSlider::paintEvent(e);
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    const QRect groove = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, this);
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
    const int span = groove.width() - handle.width();
    const int x = groove.x() + handle.width() / 2 +
                  QStyle::sliderPositionFromValue(minimum(), maximum(), kSpeedSliderTick, span);
    QPainter p(this);
    // Uses the disabled colour when the slider is off, so the tick greys out along with it.
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    p.drawLine(x, height() - 6, x, height() - 1);
  }
};

}  // namespace

// The copies are made by dereferencing host_.settings and host_.hotkeys, so the caller must supply
// both. The catalogue may be null.
SettingsDialog::SettingsDialog(SettingsDialogHost host, QWidget* parent)
    : QDialog(parent), host_(std::move(host)), edit_(*host_.settings), edit_hotkeys_(*host_.hotkeys) {
  if (host_.catalogue) edit_rom_dirs_ = host_.catalogue->directories();
  setWindowTitle(tr_text("Settings"));
  capture_ = new HotkeyCapture(this);

  tabs_ = new QTabWidget(this);
  // The pages are built before the Apply button exists, so filling them must not trigger
  // changed(). That is why initial values are set before connecting, or with signals blocked.
  tabs_->addTab(build_plugins_page(), tr_text("Config Plugins"));
  tabs_->addTab(build_directories_page(), tr_text("Directories"));
  tabs_->addTab(build_general_page(), tr_text("General"));
  tabs_->addTab(build_advanced_page(), tr_text("Advanced Settings"));
  tabs_->addTab(build_hotkeys_page(), tr_text("Hotkeys"));

  auto* buttons = new QDialogButtonBox(this);
  ok_ = buttons->addButton(tr_text("OK"), QDialogButtonBox::AcceptRole);
  cancel_ = buttons->addButton(tr_text("Cancel"), QDialogButtonBox::RejectRole);
  apply_ = buttons->addButton(tr_text("Apply"), QDialogButtonBox::ApplyRole);
  ok_->setDefault(true);
  apply_->setEnabled(false);
  // The dialog closes whatever apply() returns; a failed write has already shown its warning by
  // then.
  connect(ok_, &QPushButton::clicked, this, [this] {
    apply();
    accept();
  });
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(apply_, &QPushButton::clicked, this, [this] { apply(); });

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs_);
  layout->addWidget(buttons);
  resize(560, 500);
}

// Ends a capture while the buttons and hotkey copies used by its callback still exist. The capture
// object itself is a child and is deleted only after these members are gone.
SettingsDialog::~SettingsDialog() { capture_->cancel(); }

void SettingsDialog::changed() { apply_->setEnabled(true); }

QCheckBox* SettingsDialog::add_check(QWidget* parent, const char* key, const char* text,
                                     Setting<int> Settings::*member) {
  auto* box = new QCheckBox(tr_text(text), parent);
  box->setObjectName(key);
  // Set before the connection, so showing the value does not count as an edit. Any nonzero value
  // shows as checked and is kept as it is until the box is toggled.
  box->setChecked((edit_.*member).get() != 0);
  connect(box, &QCheckBox::toggled, this, [this, member](bool on) {
    edit_.*member = on ? 1 : 0;
    changed();
  });
  return box;
}

// ---- Config Plugins -------------------------------------------------------

QWidget* SettingsDialog::build_plugins_page() {
  auto* page = new QWidget;
  // Kept because plugin_call() passes the page on as the parent of the plug-in's dialog.
  plugins_page_ = page;
  auto* layout = new QVBoxLayout(page);
  for (int slot = 0; slot < 4; ++slot) {
    const PluginSlotInfo& info = kPluginSlots[slot];
    auto* group = new QGroupBox(tr_text(info.title), page);
    auto* grid = new QGridLayout(group);
    PluginRow& row = plugin_rows_[size_t(slot)];
    row.list = new QComboBox(group);
    row.list->setObjectName(info.key);
    row.list->setEnabled(!host_.rom_running);  // a run keeps the plug-ins it bound
    row.config = new QPushButton(tr_text("Settings"), group);
    row.test = new QPushButton(tr_text("Test"), group);
    row.about = new QPushButton(tr_text("About"), group);
    // Must be in the order of kPluginEntries, since the same index names the button and selects
    // the call.
    QPushButton* calls[3] = {row.config, row.test, row.about};
    for (int which = 0; which < 3; ++which) {
      calls[which]->setObjectName(QString(info.key) + " " + kPluginEntries[which]);
      connect(calls[which], &QPushButton::clicked, this, [this, slot, which] { plugin_call(slot, which); });
    }
    grid->addWidget(row.list, 0, 0, 1, 3);
    grid->addWidget(row.config, 1, 0);
    grid->addWidget(row.test, 1, 1);
    grid->addWidget(row.about, 1, 2);
    connect(row.list, &QComboBox::currentIndexChanged, this, [this, slot] {
      update_plugin_buttons(slot);
      changed();
    });
    layout->addWidget(group);
  }
  layout->addStretch();
  fill_plugin_lists();
  return page;
}

// Fills the lists from the scanned plug-ins and selects what chosen_plugins() reports, not what
// the lists showed before. apply() therefore stores the user's choice first and refills
// afterwards.
void SettingsDialog::fill_plugin_lists() {
  const std::array<std::string, 4> chosen = chosen_plugins();
  for (int slot = 0; slot < 4; ++slot) {
    QComboBox* list = plugin_rows_[size_t(slot)].list;
    // Clearing and adding items changes the current index. Without the blocker that would call
    // changed(), which needs the Apply button that does not exist while the page is being built.
    const QSignalBlocker quiet(list);
    list->clear();
    for (const PluginEntry& e : plugin_list())
      if (e.type == kPluginSlots[slot].type) list->addItem(qs(e.name), qs(e.file_name));
    // No entry is shown for a choice that is not listed.
    list->setCurrentIndex(list->findText(qs(chosen[size_t(slot)]), Qt::MatchExactly));
    // Called by hand because the blocked signal would otherwise have done it.
    update_plugin_buttons(slot);
  }
}

// Returns an empty name when nothing is selected, which happens when the stored choice is not
// among the scanned plug-ins.
std::string SettingsDialog::chosen_plugin_name(int slot) const {
  const QComboBox* list = plugin_rows_[size_t(slot)].list;
  return list->currentIndex() < 0 ? std::string() : list->currentText().toStdString();
}

// A button is enabled when the chosen plug-in exports its entry.
void SettingsDialog::update_plugin_buttons(int slot) {
  const PluginRow& row = plugin_rows_[size_t(slot)];
  // A null handle disables all three buttons without any symbol being looked up.
  void* handle = find_plugin_handle(chosen_plugin_name(slot));
  QPushButton* calls[3] = {row.config, row.test, row.about};
  for (int which = 0; which < 3; ++which)
    calls[which]->setEnabled(handle && library_symbol(handle, kPluginEntries[which]));
}

// The plug-in chosen in the list now, with the page as the parent of its
// dialog (configuring parks a running emulation meanwhile).
void SettingsDialog::plugin_call(int slot, int which) {
  const std::string name = chosen_plugin_name(slot);
  if (name.empty()) return;
  void* parent = plugins_page_;
  switch (which) {
    case 0: configure_plugin(name, parent); break;
    case 1: test_plugin(name, parent); break;
    default: about_plugin(name, parent); break;
  }
}

// ---- Directories ------------------------------------------------------------

QWidget* SettingsDialog::build_directories_page() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);

  auto* roms = new QGroupBox(tr_text("ROM Directories"), page);
  auto* rom_grid = new QGridLayout(roms);
  rom_dirs_ = new QListWidget(roms);
  rom_dirs_->setObjectName("ROM Directories");
  auto* add = new QPushButton(tr_text("Add..."), roms);
  add->setObjectName("Add ROM Directory");
  auto* remove = new QPushButton(tr_text("Remove"), roms);
  remove->setObjectName("Remove ROM Directory");
  connect(add, &QPushButton::clicked, this, [this] { add_rom_directory(); });
  connect(remove, &QPushButton::clicked, this, [this] { remove_rom_directory(); });
  rom_grid->addWidget(rom_dirs_, 0, 0, 3, 1);
  rom_grid->addWidget(add, 0, 1);
  rom_grid->addWidget(remove, 1, 1);
  rom_grid->addWidget(add_check(roms, "Recursion", "Scan subdirectories", &Settings::recursion), 3, 0, 1, 2);
  // Without a catalogue the list and its buttons are disabled; the recursion switch is a plain
  // setting and stays usable.
  for (QWidget* w : {static_cast<QWidget*>(rom_dirs_), static_cast<QWidget*>(add), static_cast<QWidget*>(remove)})
    w->setEnabled(host_.catalogue != nullptr);
  rom_dirs_->setMinimumHeight(90);
  fill_rom_directory_list();
  layout->addWidget(roms);

  // The handlers below keep references to elements of this vector. Reserving the full size keeps
  // push_back() from moving them, which would leave those references dangling.
  directory_rows_.reserve(std::size(kDirectoryKinds));
  for (const DirectoryKind& kind : kDirectoryKinds) {
    auto* group = new QGroupBox(tr_text(kind.title), page);
    auto* grid = new QGridLayout(group);
    DirectoryRow row{kind.use_default, kind.path, nullptr, nullptr, nullptr};
    row.check = add_check(group, kind.default_key, "Use the program's own directory", kind.use_default);
    row.edit = new QLineEdit(qs((edit_.*kind.path).get()), group);
    row.edit->setObjectName(kind.path_key);
    row.browse = new QPushButton(tr_text("Browse..."), group);
    row.browse->setObjectName(QString(kind.path_key) + " Browse");
    grid->addWidget(row.check, 0, 0, 1, 2);
    grid->addWidget(row.edit, 1, 0);
    grid->addWidget(row.browse, 1, 1);
    directory_rows_.push_back(row);
    DirectoryRow& placed = directory_rows_.back();
    auto follow = [&placed](bool use_default) {
      placed.edit->setEnabled(!use_default);
      placed.browse->setEnabled(!use_default);
    };
    // Called once by hand, because toggled reports only later changes.
    follow(placed.check->isChecked());
    connect(placed.check, &QCheckBox::toggled, this, follow);
    SettingText Settings::*path = kind.path;
    // textEdited is sent for typing but not for setText(), so the calls that rewrite the box
    // elsewhere do not count as edits. The typed text is stored as it is; apply() adds the final
    // slash.
    connect(placed.edit, &QLineEdit::textEdited, this, [this, path](const QString& text) {
      edit_.*path = text.toStdString();
      changed();
    });
    connect(placed.browse, &QPushButton::clicked, this, [this, &placed] { browse_directory(placed); });
    layout->addWidget(group);
  }
  layout->addStretch();
  return page;
}

// Uses the host's chooser when there is one, else Qt's dialog. An empty result means that nothing
// was chosen, and both callers then leave their data alone.
std::string SettingsDialog::choose_directory(const std::string& title, const std::string& start) {
  if (host_.choose_directory) return host_.choose_directory(this, title, start);
  return QFileDialog::getExistingDirectory(this, qs(title), qs(start)).toStdString();
}

void SettingsDialog::browse_directory(DirectoryRow& row) {
  const std::string chosen = choose_directory(translate("Select a directory"), (edit_.*row.path).get());
  if (chosen.empty()) return;
  // The copy is written directly, since setting the box's text does not reach the textEdited
  // handler.
  edit_.*row.path = with_slash(chosen);
  row.edit->setText(qs((edit_.*row.path).get()));
  changed();
}

// Keeps list row i equal to edit_rom_dirs_[i], which remove_rom_directory() relies on when it
// erases by row.
void SettingsDialog::fill_rom_directory_list() {
  rom_dirs_->clear();
  for (const std::string& d : edit_rom_dirs_) rom_dirs_->addItem(qs(d));
}

void SettingsDialog::add_rom_directory() {
  // The chooser opens at the directory added last, as ROM folders often lie near each other.
  const std::string start = edit_rom_dirs_.empty() ? std::string() : edit_rom_dirs_.back();
  const std::string chosen = choose_directory(translate("Select a ROM directory"), start);
  if (chosen.empty() || listed_directory(edit_rom_dirs_, chosen)) return;
  edit_rom_dirs_.push_back(chosen);
  fill_rom_directory_list();
  rom_dirs_->setCurrentRow(rom_dirs_->count() - 1);
  changed();
}

void SettingsDialog::remove_rom_directory() {
  const int row = rom_dirs_->currentRow();
  // The current row is -1 when nothing is selected, for example in an empty list.
  if (row < 0 || size_t(row) >= edit_rom_dirs_.size()) return;
  edit_rom_dirs_.erase(edit_rom_dirs_.begin() + row);
  fill_rom_directory_list();
  changed();
}

// ---- General ----------------------------------------------------------------

QWidget* SettingsDialog::build_general_page() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);

  auto* cores = new QGroupBox(tr_text("CPU Core"), page);
  cores->setObjectName("Core");
  auto* core_layout = new QVBoxLayout(cores);
  // The button ids are the setting's values, so an id can be stored without translating it.
  core_ = new QButtonGroup(cores);
  // Values of the "Core" key.
  const std::pair<int, const char*> kCores[] = {
      {0, "Interpreter"}, {1, "Dynamic Recompiler"}, {2, "Pure Interpreter"}};
  for (const auto& [value, text] : kCores) {
    auto* radio = new QRadioButton(tr_text(text), cores);
    radio->setObjectName(QString("Core %1").arg(value));
    core_->addButton(radio, value);
    core_layout->addWidget(radio);
  }
  // A stored value without a button leaves all three unselected, and the copy keeps that value
  // until the user picks one.
  if (QAbstractButton* b = core_->button(edit_.core.get())) b->setChecked(true);
  cores->setEnabled(!host_.rom_running);  // fixed while a ROM runs
  // idClicked comes from clicks only, so the selection made above is not taken for an edit.
  connect(core_, &QButtonGroup::idClicked, this, [this](int id) {
    edit_.core = id;
    changed();
  });
  layout->addWidget(cores);

  auto* options = new QGroupBox(tr_text("Options"), page);
  auto* options_layout = new QVBoxLayout(options);
  for (const CheckSetting& c : kGeneralChecks) options_layout->addWidget(add_check(options, c.key, c.text, c.member));
  layout->addWidget(options);

  auto* speed = new QGroupBox(tr_text("Speed Limit"), page);
  auto* speed_layout = new QGridLayout(speed);
  QCheckBox* use = add_check(speed, "Use Fps Modifier", "Use the speed modifier", &Settings::use_fps_modifier);
  speed_ = new SpeedSlider(speed);
  speed_->setObjectName("Fps Modifier");
  speed_text_ = new QLabel(speed);
  // Wide enough for four digits, so the slider does not change its width as the number grows.
  speed_text_->setMinimumWidth(speed_text_->fontMetrics().horizontalAdvance("1000 %") + 4);
  {
    // A modifier above the slider's range (set by the speed hotkeys) stays
    // as it is unless the slider is moved.
    const QSignalBlocker quiet(speed_);
    // With a modifier of 300 the slider stands at 200, while the copy keeps 300 and the label
    // reads "300 %". Moving the slider then replaces it with a value from 1 to 200.
    speed_->setValue(std::clamp(edit_.fps_modifier.get(), kSpeedSliderMin, kSpeedSliderMax));
  }
  speed_->setEnabled(use->isChecked());
  connect(use, &QCheckBox::toggled, speed_, &QSlider::setEnabled);
  connect(speed_, &QSlider::valueChanged, this, [this](int value) {
    edit_.fps_modifier = value;
    set_speed_text();
    changed();
  });
  set_speed_text();
  speed_layout->addWidget(use, 0, 0, 1, 2);
  speed_layout->addWidget(speed_, 1, 0);
  speed_layout->addWidget(speed_text_, 1, 1);
  layout->addWidget(speed);
  layout->addStretch();
  return page;
}

// Reads the copy instead of the slider, so a modifier outside the slider's range is shown with its
// real value.
void SettingsDialog::set_speed_text() {
  speed_text_->setText(QString("%1 %").arg(edit_.fps_modifier.get()));
}

// ---- Advanced Settings ----------------------------------------------------------

QWidget* SettingsDialog::build_advanced_page() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);

  auto* options = new QGroupBox(tr_text("Options"), page);
  auto* options_layout = new QVBoxLayout(options);
  for (const CheckSetting& c : kAdvancedChecks) options_layout->addWidget(add_check(options, c.key, c.text, c.member));
  layout->addWidget(options);

  auto* compat = new QGroupBox(tr_text("Compatibility"), page);
  auto* compat_layout = new QVBoxLayout(compat);
  for (const CheckSetting& c : kCompatibilityChecks) compat_layout->addWidget(add_check(compat, c.key, c.text, c.member));
  layout->addWidget(compat);

  auto* columns = new QGroupBox(tr_text("ROM Browser Columns"), page);
  auto* columns_layout = new QGridLayout(columns);
  for (int i = 0; i < kRomBrowserColumns; ++i) {
    auto* box = new QCheckBox(tr_text(kRomBrowserColumnKeys[i]), columns);
    box->setObjectName(QString("Column ") + kRomBrowserColumnKeys[i]);
    box->setChecked(edit_.column_shown[size_t(i)].get() != 0);
    connect(box, &QCheckBox::toggled, this, [this, i](bool on) {
      // Columns live in an array of their own, outside kEditedNumbers, so apply() compares and
      // copies them separately.
      edit_.column_shown[size_t(i)] = on ? 1 : 0;
      changed();
    });
    // Two boxes to a row: index 5 goes to row 2, column 1.
    columns_layout->addWidget(box, i / 2, i % 2);
  }
  layout->addWidget(columns);
  layout->addStretch();
  return page;
}

// ---- Hotkeys ------------------------------------------------------------------------

QWidget* SettingsDialog::build_hotkeys_page() {
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  auto* inner = new QWidget(scroll);
  auto* grid = new QGridLayout(inner);
  // Rounded up, so that an odd count leaves the longer half on the left.
  constexpr int kRows = (kHotkeyCount + 1) / 2;  // two columns of hotkeys
  hotkey_buttons_.resize(kHotkeyCount);
  for (int i = 0; i < kHotkeyCount; ++i) {
    const std::string name = hotkey_name(i);
    auto* label = new QLabel(qs(translate(name)), inner);
    auto* button = new QPushButton(qs(describe_hotkey(edit_hotkeys_[size_t(i)])), inner);
    button->setObjectName(qs(name));
    button->setMinimumWidth(130);
    // Otherwise Enter on a focused hotkey button would press that button instead of the default,
    // OK.
    button->setAutoDefault(false);
    label->setBuddy(button);
    connect(button, &QPushButton::clicked, this, [this, i] { capture_hotkey(i); });
    hotkey_buttons_[size_t(i)] = button;
    // Label and button; column 2 keeps the two halves apart.
    const int row = i % kRows, column = (i / kRows) * 3;
    grid->addWidget(label, row, column);
    grid->addWidget(button, row, column + 1);
  }
  grid->setColumnMinimumWidth(2, 24);
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(4, 1);
  // The empty row below the last hotkey takes the spare height, so the rows stay together at the
  // top.
  grid->setRowStretch(kRows, 1);
  scroll->setWidget(inner);
  return scroll;
}

void SettingsDialog::capture_hotkey(int position) {
  // start() would also cancel, but only after the lines below, and the old callback would then
  // reset capturing_ to -1 for the new capture. Cancelling here lets it restore its own button
  // first.
  capture_->cancel();
  capturing_ = position;
  hotkey_buttons_[size_t(position)]->setText(tr_text(kCapturingText));
  capture_->start(edit_hotkeys_[size_t(position)], [this, position](bool captured, const Hotkey& h) {
    capturing_ = -1;
    if (captured) {
      edit_hotkeys_[size_t(position)] = h;
      changed();
    }
    // Runs for both outcomes: it shows the new hotkey, or puts the old text back after a timeout
    // or cancel.
    hotkey_buttons_[size_t(position)]->setText(qs(describe_hotkey(edit_hotkeys_[size_t(position)])));
  });
}

// ---- Confirmation -------------------------------------------------------------------

void SettingsDialog::done(int result) {
  // Both accept() and reject() come through here. A capture left running would go on taking the
  // application's key events after the dialog has closed.
  capture_->cancel();
  QDialog::done(result);
}

// Carries the edited copies to the live objects in a fixed order: find what differs, copy, update
// the catalogue and plug-ins, write the file, then notify the host. Returns whether the settings
// were written.
bool SettingsDialog::apply() {
  Settings& s = *host_.settings;
  // The slash is added before the comparison below, so "plugins" typed over a stored "plugins/"
  // does not count as a new directory.
  for (DirectoryRow& row : directory_rows_) {
    edit_.*row.path = with_slash((edit_.*row.path).get());
    row.edit->setText(qs((edit_.*row.path).get()));
  }
  // These comparisons must come before the copying, after which both sides would be equal.
  const bool plugin_dir_changed = s.default_plugins_dir.get() != edit_.default_plugins_dir.get() ||
                                  s.plugins_dir.get() != edit_.plugins_dir.get();
  bool rom_dirs_changed = s.recursion.get() != edit_.recursion.get();
  bool columns_changed = false;
  for (size_t i = 0; i < size_t(kRomBrowserColumns); ++i)
    columns_changed = columns_changed || s.column_shown[i].get() != edit_.column_shown[i].get();

  for (Setting<int> Settings::*member : kEditedNumbers) s.*member = edit_.*member;
  s.column_shown = edit_.column_shown;
  for (const DirectoryKind& kind : kDirectoryKinds) s.*kind.path = edit_.*kind.path;
  // A running ROM keeps its core and plug-ins, so these settings are left as they were.
  if (!host_.rom_running) {
    s.core = edit_.core;
    for (int slot = 0; slot < 4; ++slot) {
      const QComboBox* list = plugin_rows_[size_t(slot)].list;
      // With nothing selected, the earlier choice stays instead of being replaced by an empty
      // name.
      if (list->currentIndex() < 0) continue;
      // The entry's name becomes the active choice; its file name, kept as the item's data, goes
      // into the settings.
      set_chosen_plugin(slot, list->currentText().toStdString());
      s.*kPluginSlots[slot].file = list->currentData().toString().toStdString();
    }
  }
  plugin_settings.overwrite_plugins_settings = s.overwrite_plugins_settings.get() != 0;
  *host_.hotkeys = edit_hotkeys_;

  if (RomCatalogue* c = host_.catalogue) {
    // Copied because removing directories changes the catalogue's list, and because the result is
    // compared with it afterwards.
    const std::vector<std::string> before = c->directories();
    for (const std::string& d : before)
      if (!listed_directory(edit_rom_dirs_, d)) rom_dirs_changed = c->remove_directory(d) || rom_dirs_changed;
    // The call stands to the left of ||, here and above, so it is made even when the flag is
    // already true. The other way round, the directories after the first change would be skipped.
    for (const std::string& d : edit_rom_dirs_) rom_dirs_changed = c->add_directory(d) || rom_dirs_changed;
    // Written only if the list itself differs; a change of the recursion switch alone still causes
    // a rescan but no write here.
    if (c->directories() != before && !c->write_directory_list())
      QMessageBox::warning(this, tr_text("Warning"),
                           qs(translate("Could not write the ROM directory list") + " " + c->directory_list_path()));
  }
  if (plugin_dir_changed) {
    // Worked out from the live settings, so it must follow the copying above.
    plugin_settings.plugins_directory = plugins_directory(s);
    // The list is read by a starting run: rescan only while none runs.
    if (!host_.rom_running) {
      // The lists are refilled after the scan, and after set_chosen_plugin() above, so they come
      // back with the user's choice when it exists in the new directory.
      search_plugins();
      fill_plugin_lists();
    }
  }

  // A host without a write callback counts as written, so no warning appears.
  const bool written = !host_.write_settings || host_.write_settings();
  if (!written)
    QMessageBox::warning(this, tr_text("Warning"), tr_text("Could not write the settings file."));
  // Called even after a failed write, because the live settings have changed and the window must
  // follow them.
  if (host_.applied) host_.applied();
  // The browser is told last, once the settings and the catalogue hold the new values it will work
  // from.
  if (rom_dirs_changed && host_.rom_directories_changed) host_.rom_directories_changed();
  if (columns_changed && host_.columns_changed) host_.columns_changed();
  apply_->setEnabled(false);
  return written;
}
