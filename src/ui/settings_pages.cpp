#include "ui/settings_pages.h"

#include <algorithm>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include "store/keys.h"
#include "transfer/segments/segmented_transfer.h"
#include "ui/named_button.h"
#include "ui/settings_controls.h"

namespace pellmarsh {
namespace {

QString Text(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A group of radio buttons editing one integer setting: button n sets n.
QGroupBox* RadioGroup(QWidget* owner, const char* objectName, const char* title,
                      const std::vector<std::pair<const char*, const char*>>& buttons, int& value) {
  auto* box = new QGroupBox(title);
  box->setObjectName(objectName);
  auto* layout = new QVBoxLayout(box);
  auto* group = new QButtonGroup(owner);
  for (size_t index = 0; index < buttons.size(); ++index) {
    auto* radio = new QRadioButton(buttons[index].second);
    radio->setObjectName(buttons[index].first);
    group->addButton(radio, static_cast<int>(index));
    layout->addWidget(radio);
  }
  if (QAbstractButton* checked = group->button(value)) {
    checked->setChecked(true);
  }
  QObject::connect(group, &QButtonGroup::idClicked, owner, [&value](int id) { value = id; });
  return box;
}

}  // namespace

void FolderList::Fill(Tree& tree, bool selectFirst) {
  const int selected = selectFirst ? 0 : list_->currentRow();
  {
    Tree::Access root(tree);
    entries_ = SortedEntries(root->FindOrCreateChild(folder_), key_);
  }
  {
    const QSignalBlocker quiet(list_);
    list_->clear();
    for (const FolderEntry& entry : entries_) {
      list_->addItem(Text(entry.text));
    }
  }
  if (selected >= 0 && selected < list_->count()) {
    list_->setCurrentRow(selected);
  }
}

void FolderList::WithSelected(Tree& tree,
                              const std::function<void(Item& folder, Item& child)>& work) {
  const int row = list_->currentRow();
  if (row < 0 || row >= static_cast<int>(entries_.size())) {
    return;
  }
  Tree::Access root(tree);
  Item& folder = root->FindOrCreateChild(folder_);
  Item* child = entries_[static_cast<size_t>(row)].item;
  if (StillChildOf(folder, child)) {
    work(folder, *child);
  }
}

SettingsFileDialogs DesktopFileDialogs() {
  SettingsFileDialogs dialogs;
  dialogs.directory = [](QWidget* parent, const std::string& start) {
    return Std(QFileDialog::getExistingDirectory(parent, "Pellmarsh: Local Directory",
                                                 QString::fromStdString(start)));
  };
  dialogs.program = [](QWidget* parent, const std::string& start) {
    return Std(QFileDialog::getOpenFileName(parent, "Pellmarsh: Virus Checker",
                                            QString::fromStdString(start), "Programs (*)"));
  };
  dialogs.sound = [](QWidget* parent, const std::string& start) {
    return Std(QFileDialog::getOpenFileName(parent, "Pellmarsh: Sound File",
                                            QString::fromStdString(start),
                                            "Wave sound files (*.wav)"));
  };
  return dialogs;
}

// Bandwidth

BandwidthPage::BandwidthPage(SettingsContext& context) : context_(context) {
  setObjectName("bandwidthPage");
  QGroupBox* when =
      RadioGroup(this, "fullSpeedGroup", "When should Pellmarsh download FULL SPEED?",
                 {{"goFastOnlyRadio", "When the Go Fast pushbutton is depressed."},
                  {"focusRadio", "Also when Pellmarsh's main window is visible and has the focus."},
                  {"notMinimisedRadio", "Anytime Pellmarsh's main window is not minimized."}},
                 context_.values.speedControl);

  highSpeed_.edit = Edit("highSpeedEdit");
  highSpeed_.edit->setPlaceholderText("no limit");
  highSpeed_.edit->setToolTip("Leave empty or enter 0 for no limit.");
  lowSpeed_.edit = Edit("lowSpeedEdit");
  highUnit_ = Label("highSpeedUnit", "");
  lowUnit_ = Label("lowSpeedUnit", "");
  auto* limits = new QGridLayout;
  limits->addWidget(Label("highSpeedLabel", "When going full speed, get at most", highSpeed_.edit),
                    0, 0);
  limits->addWidget(highSpeed_.edit, 0, 1);
  limits->addWidget(highUnit_, 0, 2);
  limits->addWidget(Label("lowSpeedLabel", "Background transfers get at most", lowSpeed_.edit), 1,
                    0);
  limits->addWidget(lowSpeed_.edit, 1, 1);
  limits->addWidget(lowUnit_, 1, 2);
  limits->setColumnStretch(2, 1);
  sample_ = Label("sampleText", "");
  bytesPerSecond_ =
      new QCheckBox("Show transfer rates as Bytes/Second rather than KiloBytes/Minute");
  bytesPerSecond_->setObjectName("bpsCheck");
  bytesPerSecond_->setChecked(context_.values.bytesPerSecond);
  connect(bytesPerSecond_, &QCheckBox::toggled, this, &BandwidthPage::OnUnitToggled);

  auto* metered = new QCheckBox("Download on &metered connections");
  metered->setObjectName("downloadMeteredCheck");
  metered->setChecked(context_.values.downloadMetered);
  connect(metered, &QCheckBox::toggled, this,
          [this](bool on) { context_.values.downloadMetered = on; });

  auto* connections = new QGridLayout;
  AddCount(connections, 0,
           {"connectionsPerDownload", "Connections per download:", 1,
            SegmentedTransfer::kMostConnections},
           context_.values.connectionsPerDownload);
  AddCount(connections, 1, {"connectionsPerServer", "Connections per server:", 1, 64},
           context_.values.connectionsPerServer);
  connections->setColumnStretch(2, 1);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(when);
  layout->addSpacing(8);
  layout->addLayout(limits);
  layout->addSpacing(8);
  layout->addLayout(connections);
  layout->addSpacing(8);
  layout->addWidget(sample_);
  layout->addSpacing(8);
  layout->addWidget(bytesPerSecond_);
  layout->addWidget(metered);
  layout->addStretch(1);
  Activate();
}

void BandwidthPage::AddCount(QGridLayout* grid, int row, const CountBox& box, int& value) {
  auto* spin = new QSpinBox;
  spin->setObjectName(QString(box.name) + "Spin");
  spin->setAccessibleName(QString(box.label).remove(':'));
  spin->setRange(box.lowest, box.highest);
  spin->setValue(std::clamp(value, box.lowest, box.highest));
  value = spin->value();
  // The box's own edit is what takes the typing and the screen reader's focus.
  if (auto* edit = spin->findChild<QLineEdit*>()) {
    edit->setObjectName(QString(box.name) + "Edit");
    edit->setAccessibleName(spin->accessibleName());
  }
  connect(spin, &QSpinBox::valueChanged, this, [&value](int chosen) { value = chosen; });
  grid->addWidget(Label((std::string(box.name) + "Label").c_str(), box.label, spin), row, 0);
  grid->addWidget(spin, row, 1);
}

void BandwidthPage::Activate() {
  const bool bytesPerSecond = context_.values.bytesPerSecond;
  highUnit_->setText(Text(SpeedUnitText(bytesPerSecond)) + "  (empty or 0: no limit)");
  lowUnit_->setText(Text(SpeedUnitText(bytesPerSecond)));
  sample_->setText(Text(SpeedSampleText(bytesPerSecond)));
  Show(highSpeed_, context_.values.highSpeed);
  Show(lowSpeed_, context_.values.lowSpeed);
}

void BandwidthPage::Show(SpeedBox& box, double limit) {
  box.shown = SpeedBoxText(limit, context_.values.bytesPerSecond, box.kind);
  box.edit->setText(Text(box.shown));
}

void BandwidthPage::OnUnitToggled(bool bytesPerSecond) {
  if (!Leave()) {
    const QSignalBlocker quiet(bytesPerSecond_);
    bytesPerSecond_->setChecked(!bytesPerSecond);
    return;
  }
  context_.values.bytesPerSecond = bytesPerSecond;
  Activate();
}

bool BandwidthPage::Leave() {
  return ReadBox(highSpeed_, context_.values.highSpeed) &&
         ReadBox(lowSpeed_, context_.values.lowSpeed);
}

// A box counts as edited by its text, not by how the text got there: an input
// method, a screen reader or a paste leave no keyboard edit behind.
bool BandwidthPage::ReadBox(SpeedBox& box, double& limit) {
  const std::string text = Std(box.edit->text());
  const std::optional<double> read =
      SpeedBoxLimit(box.shown, text, limit, context_.values.bytesPerSecond, box.kind);
  if (!read) {
    context_.messages.Show(
        {"Please enter an integer.", "Pellmarsh", MessageButtons::kOk, MessageIcon::kExclamation});
    box.edit->setFocus();
    box.edit->selectAll();
    return false;
  }
  limit = *read;
  box.shown = text;
  return true;
}

// Defaults

DefaultsPage::DefaultsPage(SettingsContext& context) : context_(context) {
  setObjectName("defaultsPage");
  hosts_.Attach(ListBox("hostList", "Remote host:"));
  localPath_ = Edit("localPathEdit");
  login_ = Edit("loginEdit");
  password_ = Edit("passwordEdit");
  permanent_ = new QCheckBox("Permanen&t:");
  permanent_->setObjectName("permanentCheck");
  permanent_->setLayoutDirection(Qt::RightToLeft);
  QPushButton* browse = NamedButton("browseDirectoryButton", "&Browse...");
  if (context_.values.hidePasswords) {
    password_->setEchoMode(QLineEdit::Password);
    password_->setStyleSheet("lineedit-password-character: 42");
  }

  auto* fields = new QGridLayout;
  fields->addWidget(Label("localPathLabel", "&Local directory:", localPath_), 0, 0);
  fields->addWidget(localPath_, 0, 1);
  fields->addWidget(browse, 0, 2);
  fields->addWidget(Label("loginLabel", "&Login ID:", login_), 1, 0);
  fields->addWidget(login_, 1, 1, 1, 2);
  fields->addWidget(Label("passwordLabel", "&Password:", password_), 2, 0);
  fields->addWidget(password_, 2, 1, 1, 2);
  fields->addWidget(permanent_, 3, 0, Qt::AlignLeft);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label("hostLabel", "&Remote host:", hosts_.widget()));
  layout->addWidget(hosts_.widget(), 1);
  layout->addLayout(fields);
  layout->addWidget(RadioGroup(this, "ftpModeGroup", "FTP data connections:",
                               {{"passiveThenActiveRadio", "Passi&ve, then active"},
                                {"passiveOnlyRadio", "Passive &only"},
                                {"activeOnlyRadio", "&Active only"}},
                               context_.values.ftpMode));
  layout->addLayout(BuildProxyRows());

  hosts_.Fill(context_.tree, true);
  connect(hosts_.widget(), &QListWidget::currentRowChanged, this, [this] { ShowHost(); });
  ShowHost();

  connect(localPath_, &QLineEdit::textEdited, this, &DefaultsPage::OnLocalPathEdited);
  connect(login_, &QLineEdit::textEdited, this, [this](const QString& text) {
    EditHost([&](Item& host) { host.SetProp(key::kLogin, Std(text)); });
  });
  connect(password_, &QLineEdit::textEdited, this, [this](const QString& text) {
    EditHost([&](Item& host) { host.SetProp(key::kPassword, Std(text)); });
  });
  connect(permanent_, &QCheckBox::clicked, this, [this](bool on) {
    EditHost([&](Item& host) { host.SetPropInt(key::kPermanent, on ? 1 : 0); });
  });
  connect(browse, &QPushButton::clicked, this, &DefaultsPage::Browse);
}

QLayout* DefaultsPage::BuildProxyRows() {
  auto* mode = new QComboBox;
  mode->setObjectName("proxyModeCombo");
  mode->setAccessibleName("Proxy:");
  // In the order of ProxyMode's values.
  mode->addItems({"Use the system's (http_proxy, https_proxy, all_proxy, no_proxy)", "No proxy",
                  "This proxy:"});
  mode->setCurrentIndex(std::clamp(context_.values.proxyMode, 0, mode->count() - 1));
  QLineEdit* address = BoundEdit(this, "proxyEdit", context_.values.proxy);
  address->setAccessibleName("Proxy address:");
  address->setPlaceholderText("host:port, http://user:password@host:port or socks5://...");
  const auto enableAddress = [address](int index) {
    address->setEnabled(index == static_cast<int>(ProxyMode::kGiven));
  };
  enableAddress(mode->currentIndex());
  connect(mode, &QComboBox::currentIndexChanged, this, [this, enableAddress](int index) {
    context_.values.proxyMode = index;
    enableAddress(index);
  });
  auto* rows = new QGridLayout;
  rows->addWidget(Label("proxyModeLabel", "Pro&xy:", mode), 0, 0);
  rows->addWidget(mode, 0, 1);
  rows->addWidget(Label("proxyLabel", "Proxy a&ddress:", address), 1, 0);
  rows->addWidget(address, 1, 1);
  return rows;
}

void DefaultsPage::ShowHost() {
  std::string localPath, login, password;
  bool permanent = false;
  EditHost([&](Item& host) {
    localPath = host.GetProp(key::kLocalPath);
    login = host.GetProp(key::kLogin);
    password = host.GetProp(key::kPassword);
    permanent = host.GetPropInt(key::kPermanent) != 0;
  });
  localPath_->setText(QString::fromStdString(localPath));
  login_->setText(QString::fromStdString(login));
  password_->setText(QString::fromStdString(password));
  permanent_->setChecked(permanent);
}

void DefaultsPage::EditHost(const std::function<void(Item&)>& edit) {
  hosts_.WithSelected(context_.tree, [&](Item&, Item& host) { edit(host); });
}

void DefaultsPage::OnLocalPathEdited(const QString& text) {
  const QString trimmed = QString::fromStdString(WithoutTrailingSeparator(Std(text)));
  if (trimmed != text) {
    localPath_->setText(trimmed);
  }
  EditHost([&](Item& host) { host.SetProp(key::kLocalPath, Std(trimmed)); });
}

void DefaultsPage::Browse() {
  const std::string chosen = context_.dialogs.directory(this, Std(localPath_->text()));
  if (chosen.empty()) {
    return;
  }
  const std::string path = WithoutTrailingSeparator(chosen);
  localPath_->setText(QString::fromStdString(path));
  EditHost([&](Item& host) { host.SetProp(key::kLocalPath, path); });
}

// Binary/Text

TextTypesPage::TextTypesPage(SettingsContext& context) : context_(context) {
  setObjectName("binaryTextPage");
  auto* convert = new QCheckBox("&Convert line ends of files the server calls text");
  convert->setObjectName("convertLineEndsCheck");
  convert->setChecked(context_.values.convertLineEnds);
  connect(convert, &QCheckBox::toggled, this,
          [this](bool on) { context_.values.convertLineEnds = on; });
  auto* lists = new QHBoxLayout;
  lists->addWidget(BuildList(extensions_, "extension", "Text File Extensions:"));
  lists->addWidget(BuildList(mimeTypes_, "mimeType", "Text Mime Types:"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(convert);
  layout->addLayout(lists, 1);
  extensions_.entries.Fill(context_.tree, false);
  mimeTypes_.entries.Fill(context_.tree, false);
}

QWidget* TextTypesPage::BuildList(TypeList& types, const char* prefix, const char* title) {
  const std::string name(prefix);
  auto* column = new QWidget;
  column->setObjectName(QString::fromStdString(name + "Column"));
  types.edit = new QLineEdit;
  types.edit->setObjectName(QString::fromStdString(name + "Edit"));
  types.entries.Attach(ListBox((name + "List").c_str(), title));
  QPushButton* add = NamedButton((name + "AddButton").c_str(), "&Add");
  QPushButton* remove = NamedButton((name + "DeleteButton").c_str(), "&Delete");
  auto* label = new QLabel(title);
  label->setObjectName(QString::fromStdString(name + "Label"));
  label->setBuddy(types.edit);

  auto* addRow = new QHBoxLayout;
  addRow->addWidget(types.edit, 1);
  addRow->addWidget(add);
  auto* deleteRow = new QHBoxLayout;
  deleteRow->addStretch(1);
  deleteRow->addWidget(remove);
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(label);
  layout->addLayout(addRow);
  layout->addWidget(types.entries.widget(), 1);
  layout->addLayout(deleteRow);
  connect(add, &QPushButton::clicked, this, [this, &types] { Add(types); });
  connect(remove, &QPushButton::clicked, this, [this, &types] { Delete(types); });
  return column;
}

void TextTypesPage::Add(TypeList& types) {
  TextTypeAdd outcome;
  {
    Tree::Access tree(context_.tree);
    outcome =
        AddTextType(tree->FindOrCreateChild(types.folder), Std(types.edit->text()), types.kind);
  }
  if (outcome == TextTypeAdd::kAlreadyListed) {
    context_.messages.Show({std::string(AlreadyListedText(types.kind))});
    return;
  }
  if (outcome == TextTypeAdd::kAdded) {
    types.entries.Fill(context_.tree, false);
  }
}

void TextTypesPage::Delete(TypeList& types) {
  std::unique_ptr<Item> removed;
  types.entries.WithSelected(
      context_.tree, [&](Item& folder, Item& entry) { removed = folder.DetachChild(&entry); });
  if (removed) {
    types.entries.Fill(context_.tree, false);
  }
}

// Miscellaneous

QCheckBox* MiscellaneousPage::AddBox(const char* objectName, const QString& caption, bool& value) {
  auto* box = new QCheckBox(caption);
  box->setObjectName(objectName);
  box->setChecked(value);
  connect(box, &QCheckBox::toggled, this, [&value](bool on) { value = on; });
  return box;
}

MiscellaneousPage::MiscellaneousPage(SettingsContext& context) : context_(context) {
  setObjectName("miscellaneousPage");
  SettingsValues& v = context_.values;
  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(2);
  AddItemBoxes(*layout);
  layout->addWidget(
      AddBox("queueLinksCheck", "Queue links from other programs", context_.values.queueLinks));
  layout->addWidget(
      AddBox("keepAwakeCheck", "Keep the computer awake while downloading", v.keepAwake));
  layout->addLayout(BuildConnectionsRow());
  layout->addWidget(AddBox(
      "shutdownPcCheck",
      "Good Night shuts down and powers off the computer when the queue empties.", v.shutdownPc));
  layout->addWidget(Note("shutdownPcNote",
                         "(Good Night usually just hangs up your dial-up or mobile connection.)"));
  layout->addWidget(AddBox("minTrayCheck", "Minimize to System Tray", v.minTray));
  layout->addWidget(AddBox("autoExtractCheck",
                           "Automatically extract URLs from web pages and FTP directories.",
                           v.autoExtract));
  layout->addWidget(
      Note("autoExtractNote", "(Autoextract is limited to 200 URLs per page, and 1000 total.)"));
  layout->addLayout(BuildVersionRow());
  layout->addLayout(BuildUpgradeSiteRow());
  layout->addLayout(BuildRunAfterRow());
  layout->addWidget(
      Note("runAfterNote", "({file}, {folder}, {url} and {name} stand for the download.)"));
  layout->addStretch(1);
}

void MiscellaneousPage::AddItemBoxes(QVBoxLayout& layout) {
  SettingsValues& v = context_.values;
  layout.addWidget(
      AddBox("delLogCheck", "Delete old log entries on retry or retransfer.", v.delLog));
  layout.addWidget(
      AddBox("ownsFilesCheck", "Offer to delete downloaded files when deleting URLs", v.ownsFiles));
  layout.addWidget(AddBox("retryShortCheck",
                          "\"Short\" transfers are regarded as failures and retried.",
                          v.retryShort));
  const bool hiddenAlready = v.hidePasswords;
  QCheckBox* hidePasswords =
      AddBox("hidePasswordsCheck", "Conceal passwords from nosy coworkers and housemates.",
             v.hidePasswords);
  // Once saved on, the setting stays on: the sheet offers no way back.
  hidePasswords->setEnabled(!hiddenAlready);
  layout.addWidget(hidePasswords);
  layout.addWidget(Note("hidePasswordsNote",
                        "(Warning - Once set and saved, this option cannot be turned off!)"));
}

QLayout* MiscellaneousPage::BuildConnectionsRow() {
  QCheckBox* maxConEnable =
      AddBox("maxConEnableCheck",
             "Limit number of simultaneous downloads to:", context_.values.maxConEnable);
  auto* maxCons = new QComboBox;
  maxCons->setObjectName("maxConsCombo");
  maxCons->setAccessibleName("Simultaneous downloads");
  maxCons->setEditable(true);
  maxCons->setMinimumWidth(64);
  maxCons->setInsertPolicy(QComboBox::NoInsert);
  for (int count = 1; count <= 8; ++count) {
    maxCons->addItem(QString::number(count));
  }
  maxCons->setEditText(QString::fromStdString(context_.values.maxCons));
  connect(maxCons, &QComboBox::currentTextChanged, this,
          [this](const QString& text) { context_.values.maxCons = Std(text); });
  auto* connections = new QHBoxLayout;
  connections->addWidget(maxConEnable);
  connections->addWidget(maxCons);
  connections->addStretch(1);
  return connections;
}

QLayout* MiscellaneousPage::BuildVersionRow() {
  QCheckBox* checkNewVersion =
      AddBox("checkNewVersionCheck", "Check for new versions of Pellmarsh monthly.",
             context_.values.checkNewVersion);
  QPushButton* checkNow = NamedButton("checkNowButton", "Check Now");
  connect(checkNow, &QPushButton::clicked, this, &MiscellaneousPage::CheckNow);
  auto* version = new QHBoxLayout;
  version->addWidget(checkNewVersion);
  version->addStretch(1);
  version->addWidget(checkNow);
  return version;
}

QLayout* MiscellaneousPage::BuildUpgradeSiteRow() {
  QLineEdit* site = BoundEdit(this, "upgradeUrlEdit", context_.values.upgradeUrl);
  site->setPlaceholderText("http://updates.example.net");
  auto* row = new QHBoxLayout;
  row->setContentsMargins(22, 0, 0, 0);
  row->addWidget(Label("upgradeUrlLabel", "Upgrade &site:", site));
  row->addWidget(site, 1);
  return row;
}

QLayout* MiscellaneousPage::BuildRunAfterRow() {
  QLineEdit* line = BoundEdit(this, "runAfterEdit", context_.values.runAfter);
  line->setAccessibleName("Run after each download");
  line->setPlaceholderText("notify-send Downloaded {name}");
  // No shell reads the line: say how its words are told apart.
  line->setToolTip(
      "A program and its arguments, apart by blanks; quotes keep blanks inside one argument.");
  auto* row = new QHBoxLayout;
  row->addWidget(Label("runAfterLabel", "Run after each &download:", line));
  row->addWidget(line, 1);
  return row;
}

// The user who types a site and presses Check Now means that site. It is
// stored at once, as the download a newer version leads to also asks it, and
// may come after the sheet is gone.
void MiscellaneousPage::CheckNow() {
  {
    Tree::Access tree(context_.tree);
    tree->SetProp(setting::kUpgradeUrl, context_.values.upgradeUrl);
  }
  if (onCheckNow) {
    onCheckNow();
  }
}

// Virus Check

VirusCheckPage::VirusCheckPage(SettingsContext& context) : context_(context) {
  setObjectName("virusCheckPage");
  SettingsValues& v = context_.values;
  program_ = BoundEdit(this, "virusProgramEdit", v.virusProgram);
  QLineEdit* command = BoundEdit(this, "virusCommandEdit", v.virusCommand);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(BuildModes());
  layout->addSpacing(6);
  layout->addWidget(Label("virusProgramLabel", "Run this program to check for viruses:", program_));
  layout->addLayout(BuildProgramRow());
  layout->addWidget(Label("virusCommandLabel",
                          "Program command line (use %1 to represent the file to scan):", command));
  layout->addWidget(command);
  layout->addWidget(BuildReturnValues());
  layout->addWidget(
      RadioGroup(this, "virusAlertGroup", "When an infected file is reported,",
                 {{"deleteInfectedRadio", "Delete the file immediately, if not sooner."},
                  {"markInfectedRadio", "Mark the URL as infected, but don't delete the file."}},
                 v.virusAlert));
  layout->addStretch(1);
}

QWidget* VirusCheckPage::BuildModes() {
  auto* modes = new QWidget;
  modes->setObjectName("virusModes");
  auto* modeLayout = new QVBoxLayout(modes);
  modeLayout->setContentsMargins(0, 0, 0, 0);
  auto* modeGroup = new QButtonGroup(this);
  const char* const modeTexts[][2] = {
      {"noVirusCheckRadio", "No virus check support."},
      {"manualVirusCheckRadio", "Manual virus checking only, via right mouse-button pop-up."},
      {"autoVirusCheckRadio", "Automatic virus checking of downloaded files."}};
  for (int mode = 0; mode < 3; ++mode) {
    auto* radio = new QRadioButton(modeTexts[mode][1]);
    radio->setObjectName(modeTexts[mode][0]);
    radio->setChecked(context_.values.virusCheck == mode);
    modeGroup->addButton(radio, mode);
    modeLayout->addWidget(radio);
  }
  connect(modeGroup, &QButtonGroup::idClicked, this,
          [this](int mode) { context_.values.virusCheck = mode; });
  return modes;
}

QLayout* VirusCheckPage::BuildProgramRow() {
  QPushButton* browse = NamedButton("browseProgramButton", "&Browse...");
  connect(browse, &QPushButton::clicked, this, [this] {
    const std::string chosen = context_.dialogs.program(this, Std(program_->text()));
    if (!chosen.empty()) {
      program_->setText(QString::fromStdString(chosen));
    }
  });
  auto* programRow = new QHBoxLayout;
  programRow->addWidget(program_, 1);
  programRow->addWidget(browse);
  return programRow;
}

QGroupBox* VirusCheckPage::BuildReturnValues() {
  SettingsValues& v = context_.values;
  QLineEdit* clean = BoundEdit(this, "virusReturnsGoodEdit", v.virusReturnsGood);
  QLineEdit* infected = BoundEdit(this, "virusReturnsEdit", v.virusReturns);
  QLineEdit* failed = BoundEdit(this, "virusReturnsFailEdit", v.virusReturnsFail);
  auto* returns = new QGroupBox("Return values (multiples may be separated by a comma):");
  returns->setObjectName("returnValuesGroup");
  auto* returnLayout = new QGridLayout(returns);
  returnLayout->addWidget(Label("cleanLabel", "Clean:", clean), 0, 0);
  returnLayout->addWidget(clean, 0, 1);
  returnLayout->addWidget(Label("virusLabel", "Virus:", infected), 0, 2);
  returnLayout->addWidget(infected, 0, 3);
  returnLayout->addWidget(Label("failLabel", "Error/Fail:", failed), 0, 4);
  returnLayout->addWidget(failed, 0, 5);
  return returns;
}

// Sound

SoundPage::SoundPage(SettingsContext& context) : context_(context) {
  setObjectName("soundPage");
  auto* soundOn = new QCheckBox("&Play sounds:");
  soundOn->setObjectName("soundOnCheck");
  soundOn->setChecked(context_.values.soundOn);
  connect(soundOn, &QCheckBox::toggled, this, [this](bool on) { context_.values.soundOn = on; });
  auto* notifyOn = new QCheckBox("Show a &desktop notification when a download completes or fails");
  notifyOn->setObjectName("notifyOnCheck");
  notifyOn->setChecked(context_.values.notifyOn);
  connect(notifyOn, &QCheckBox::toggled, this, [this](bool on) { context_.values.notifyOn = on; });
  events_.Attach(ListBox("triggerList", "Trigger:"));
  file_ = Edit("soundFileEdit");
  QPushButton* browse = NamedButton("browseSoundButton", "&Browse...");
  QPushButton* play = NamedButton("playSoundButton", "Play Sound &Now");

  auto* fileRow = new QHBoxLayout;
  fileRow->addWidget(file_, 1);
  fileRow->addWidget(browse);
  auto* playRow = new QHBoxLayout;
  playRow->addStretch(1);
  playRow->addWidget(play);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(soundOn);
  layout->addWidget(Label("triggerLabel", "&Trigger:", events_.widget()));
  layout->addWidget(events_.widget(), 1);
  layout->addWidget(Label("soundFileLabel", "Sound file:", file_));
  layout->addLayout(fileRow);
  layout->addLayout(playRow);
  layout->addWidget(notifyOn);

  events_.Fill(context_.tree, true);
  connect(events_.widget(), &QListWidget::currentRowChanged, this, [this] { ShowEvent(); });
  ShowEvent();

  connect(file_, &QLineEdit::textEdited, this, &SoundPage::OnFileEdited);
  connect(browse, &QPushButton::clicked, this, [this] {
    const std::string chosen = context_.dialogs.sound(this, Std(file_->text()));
    if (!chosen.empty()) {
      file_->setText(QString::fromStdString(chosen));
      OnFileEdited(file_->text());
    }
  });
  // Plays whatever the sounds setting says, so the user can try a file first.
  connect(play, &QPushButton::clicked, this, [this] {
    const std::string file = Std(file_->text());
    if (!file.empty()) {
      context_.sounds.Play(file);
    }
  });
}

void SoundPage::ShowEvent() {
  std::string file;
  events_.WithSelected(context_.tree,
                       [&](Item&, Item& event) { file = event.GetProp(key::kFile); });
  file_->setText(QString::fromStdString(file));
}

void SoundPage::OnFileEdited(const QString& text) {
  events_.WithSelected(context_.tree,
                       [&](Item&, Item& event) { event.SetProp(key::kFile, Std(text)); });
}

}  // namespace pellmarsh
