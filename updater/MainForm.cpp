// TForm1: the design, binding the device libraries, the first two pages and the link.
#include "MainForm.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace {

// These are stack indices and must follow the order in which BuildDesign adds the pages to
// Notebook1.
constexpr int PageConnectType = 0, PageDownloadMethod = 1, PageFromFile = 2, PageFromInternet = 3;

// The index of the selected entry is the model number that ComboBox1Change and OpenLink work with;
// ComboBox1Change only acts on 0 to 4.
const char *const ModelItems[] = {"KOVA-Tovi", "KOVA-Tovi ver.2", "KOVA-Tovi ver.3", "KOVA-Brenn", "KOVA-Cosk"};

template <class W> W *Named(W *widget, const char *name) {
  // Tests and tools find the controls by these object names.
  widget->setObjectName(name);
  return widget;
}

QComboBox *DropDownList(QWidget *parent, const char *name, const char *accessibleName) {
  auto *box = Named(new QComboBox(parent), name);
  box->setEditable(false);
  box->setAccessibleName(accessibleName);
  return box;
}

// A value label keeps room for the widest text it can show, so that nothing beside it is
// squeezed when its text grows.
void ReserveWidth(QLabel *label, std::initializer_list<const char *> texts) {
  const QFontMetrics metrics(label->font());
  int widest = 0;
  for (const char *text : texts) widest = std::max(widest, metrics.horizontalAdvance(QString::fromUtf8(text)));
  // The label's margin counts on both sides: a text 80 pixels wide with margin 2 reserves 84.
  label->setMinimumWidth(widest + 2 * label->margin());
}

// The widest version texts: "V%d.%d" of the registers (16 bits) and of the index (any int).
constexpr const char *WidestRegisterVersion = "V65535.65535";
// Two ints at their most negative make up the longest text that "V%d.%d" can produce.
constexpr const char *WidestIndexVersion = "V-2147483648.-2147483648";

// A page: the picture strip at its left, the controls on a panel to the right.
QWidget *PageWithPicture(const char *name, const char *picture, QWidget *&panel) {
  auto *page = Named(new QWidget, name);
  auto *row = new QHBoxLayout(page);
  row->setContentsMargins(0, 0, 0, 0);
  auto *image = Named(new QLabel(page), picture);
  image->setFixedWidth(177);
  image->setStyleSheet("background-color: rgb(40, 70, 120);");
  row->addWidget(image);
  panel = new QWidget(page);
  row->addWidget(panel, 1);
  return page;
}

void LostLinkCallback(void *context) {
  auto *form = static_cast<TForm1 *>(context);
  // Whatever thread the link library calls this from, the queued call runs OnLinkLost later in the
  // form's own thread, through its event loop.
  QMetaObject::invokeMethod(form, [form] { form->OnLinkLost(); }, Qt::QueuedConnection);
}

} // namespace

TForm1::TForm1(const TUpdaterEnvironment &environment, QWidget *parent) : QWidget(parent), Env_(environment) {
  // The notice exists only when the environment gives an error sink; OpenLink checks for it before
  // reporting.
  if (Env_.Errors) OpenRefusals_ = std::make_unique<TOpenRefusalNotice>(*Env_.Errors);
  // The design is built first, so a failed binding still has a window to parent its error message.
  BuildDesign();
  // If binding fails, the constructor stops here: Bound_ stays false and the lists on page 0 are
  // not filled.
  if (!BindDeviceLibraries()) return;
  Bound_ = true;
  ImageFile.reset();
  FileProgressLabel = nullptr;
  NetProgressLabel = nullptr;
  // FormCreate
  setMinimumSize(size());
  // The currentIndexChanged connections are made after the boxes get their first entries, so the
  // lists are filled only by this explicit call.
  ComboBox1Change();
}

TForm1::~TForm1() {
  // The worker is joined before the link it uses is closed.
  StopWorker();
  CloseLink();
}

bool TForm1::BindDeviceLibraries() {
  const TBindResult result = ::BindDeviceLibraries(Env_.LibraryFolder, Libraries_);
  if (result.Ok) return true;
  Env_.Prompt->Message(this, "Error", QString::fromStdString(result.Message), TBoxIcon::Error);
  // ExitProcess may be empty; when it returns, as it does in tests, the caller sees false.
  if (Env_.ExitProcess) Env_.ExitProcess(FatalExitCode);
  return false;
}

// ---- Design ----------------------------------------------------------------------------------

void TForm1::BuildDesign() {
  setWindowTitle("Firmware update");
  QFont font("Tahoma");
  font.setPixelSize(11);
  setFont(font);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // The pages are added in the order of the page constants.
  Notebook1 = Named(new QStackedWidget(this), "Notebook1");
  Notebook1->addWidget(BuildPage0());
  Notebook1->addWidget(BuildPage1());
  Notebook1->addWidget(BuildPage2());
  Notebook1->addWidget(BuildPage3());
  column->addWidget(Notebook1, 1);

  auto *footer = Named(new QWidget(this), "Panel1");
  footer->setFixedHeight(60);
  auto *buttons = new QHBoxLayout(footer);
  Label1 = Named(new QLabel("QUORVEL", footer), "Label1");
  Label1->setEnabled(false);
  Button1 = Named(new QPushButton("< Back", footer), "Button1");
  // Back starts disabled because the first page has nothing before it.
  Button1->setEnabled(false);
  Button2 = Named(new QPushButton("Next >", footer), "Button2");
  buttons->addWidget(Label1);
  buttons->addStretch(1);
  buttons->addWidget(Button1);
  buttons->addWidget(Button2);
  column->addWidget(footer);
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });

  Timer1 = Named(new QTimer(this), "Timer1");
  // Timer1Timer polls the workers' end flags every 500 ms.
  Timer1->setInterval(500);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });

  // Measured in the window's font, which the pages have from here on.
  ReserveWidth(Label6, {WidestRegisterVersion});
  ReserveWidth(Label7, {WidestRegisterVersion});
  // The label holds "request..." or "unavailable" before the version arrives, so the widest of all
  // three is reserved.
  ReserveWidth(Label10, {"request...", "unavailable", WidestRegisterVersion});
  ReserveWidth(Label11, {"search...", NoUpdateServerText, WidestIndexVersion});

  // The design's size, or more where the texts of a page need it (the font may be wider
  // than the design's).
  resize(QSize(492, 322).expandedTo(sizeHint()));
  // The window is centred on the primary screen only when there is one.
  if (const QScreen *screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

QWidget *TForm1::BuildPage0() {
  QWidget *panel = nullptr;
  QWidget *page = PageWithPicture("ConnectType", "Image1", panel);
  auto *v = new QVBoxLayout(panel);
  auto *label = Named(new QLabel("Select the device you want to update the firmware from the drop-down list below", panel),
                      "Label2");
  label->setWordWrap(true);
  v->addWidget(label);
  ComboBox1 = DropDownList(panel, "ComboBox1", "Device model");
  for (const char *model : ModelItems) ComboBox1->addItem(model);
  ComboBox1->setCurrentIndex(0);
  v->addWidget(ComboBox1);
  RadioButton1 = Named(new QRadioButton("USB connection", panel), "RadioButton1");
  RadioButton2 = Named(new QRadioButton("RS-485 connection", panel), "RadioButton2");
  RadioButton1->setChecked(true);
  auto *group = new QButtonGroup(panel);
  group->addButton(RadioButton1);
  group->addButton(RadioButton2);
  v->addWidget(RadioButton1);
  v->addWidget(RadioButton2);
  // Each time the list drops down, it refills itself through ComboBox2DropDown, so newly plugged
  // devices appear.
  ComboBox2 = Named(new TDropDownComboBox(panel), "ComboBox2");
  ComboBox2->setAccessibleName("Device COM port");
  ComboBox2->OnDropDown = [this] { ComboBox2DropDown(); };
  v->addWidget(ComboBox2);
  ComboBox3 = DropDownList(panel, "ComboBox3", "Device ID");
  ComboBox4 = DropDownList(panel, "ComboBox4", "Device communication protocol");
  ComboBox5 = DropDownList(panel, "ComboBox5", "Baud rate");
  ComboBox6 = DropDownList(panel, "ComboBox6", "Communication parameters");
  for (QComboBox *box : {ComboBox3, ComboBox4, ComboBox5, ComboBox6}) v->addWidget(box);
  v->addStretch(1);
  // Whatever changes them (mouse, keyboard, an assistive tool, the program): the lists and the
  // RS-485 boxes follow the state.
  connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this] { ComboBox1Change(); });
  connect(ComboBox4, &QComboBox::currentIndexChanged, this, [this] { ComboBox4Change(); });
  // Only RadioButton2 is connected: in the exclusive group, checking RadioButton1 unchecks it, so
  // toggled fires in both directions.
  connect(RadioButton2, &QRadioButton::toggled, this, [this] { RadioButtonClick(); });
  return page;
}

QWidget *TForm1::BuildPage1() {
  QWidget *panel = nullptr;
  QWidget *page = PageWithPicture("DownloadMethod", "Image2", panel);
  auto *v = new QVBoxLayout(panel);
  RadioButton3 = Named(new QRadioButton("Perform a firmware update via the Internet (recommended)", panel), "RadioButton3");
  RadioButton4 = Named(new QRadioButton("I already have a firmware file for the selected device", panel), "RadioButton4");
  RadioButton3->setChecked(true);
  auto *group = new QButtonGroup(panel);
  group->addButton(RadioButton3);
  group->addButton(RadioButton4);
  v->addWidget(RadioButton3);
  v->addWidget(RadioButton4);
  v->addStretch(1);
  return page;
}

QWidget *TForm1::BuildPage2() {
  QWidget *panel = nullptr;
  QWidget *page = PageWithPicture("FromFile", "Image3", panel);
  auto *v = new QVBoxLayout(panel);
  v->addWidget(Named(new QLabel("Specify the path to the location of the firmware file", panel), "Label3"));
  auto *row = new QHBoxLayout;
  Edit1 = Named(new QLineEdit(panel), "Edit1");
  // Read-only: the path changes only through Browse.
  Edit1->setReadOnly(true);
  Edit1->setAccessibleName("Firmware file path");
  Button3 = Named(new QPushButton("Browse...", panel), "Button3");
  row->addWidget(Edit1, 1);
  row->addWidget(Button3);
  v->addLayout(row);
  GroupBox1 = Named(new QGroupBox("Firmware file", panel), "GroupBox1");
  // The file group starts disabled, as does Update below.
  GroupBox1->setEnabled(false);
  auto *grid = new QVBoxLayout(GroupBox1);
  auto *hw = new QHBoxLayout;
  Label4 = Named(new QLabel("Hardware version:", GroupBox1), "Label4");
  Label6 = Named(new QLabel(GroupBox1), "Label6");
  Label4->setEnabled(false);
  hw->addWidget(Label4);
  hw->addWidget(Label6, 1);
  auto *sw = new QHBoxLayout;
  Label5 = Named(new QLabel("Software version:", GroupBox1), "Label5");
  Label7 = Named(new QLabel(GroupBox1), "Label7");
  Label5->setEnabled(false);
  sw->addWidget(Label5);
  sw->addWidget(Label7, 1);
  grid->addLayout(hw);
  grid->addLayout(sw);
  v->addWidget(GroupBox1);
  ProgressBar1 = Named(new QProgressBar(panel), "ProgressBar1");
  ProgressBar1->setAccessibleName("Update progress");
  ProgressBar1->setTextVisible(false);
  ProgressBar1->setValue(0);
  v->addWidget(ProgressBar1);
  Button4 = Named(new QPushButton("Update", panel), "Button4");
  Button4->setEnabled(false);
  v->addWidget(Button4, 0, Qt::AlignRight);
  v->addStretch(1);
  connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
  connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
  return page;
}

QWidget *TForm1::BuildPage3() {
  QWidget *panel = nullptr;
  QWidget *page = PageWithPicture("FromInternet", "Image4", panel);
  auto *v = new QVBoxLayout(panel);
  auto *current = new QHBoxLayout;
  current->addWidget(Named(new QLabel("Current firmware version:", panel), "Label8"));
  Label10 = Named(new QLabel(panel), "Label10");
  current->addWidget(Label10, 1);
  auto *next = new QHBoxLayout;
  next->addWidget(Named(new QLabel("Update firmware to version:", panel), "Label9"));
  Label11 = Named(new QLabel(panel), "Label11");
  next->addWidget(Label11, 1);
  v->addLayout(current);
  v->addLayout(next);
  ProgressBar2 = Named(new QProgressBar(panel), "ProgressBar2");
  ProgressBar2->setAccessibleName("Update progress");
  ProgressBar2->setTextVisible(false);
  ProgressBar2->setValue(0);
  v->addWidget(ProgressBar2);
  Button5 = Named(new QPushButton("Update", panel), "Button5");
  Button5->setEnabled(false);
  v->addWidget(Button5, 0, Qt::AlignRight);
  v->addStretch(1);
  connect(Button5, &QPushButton::clicked, this, [this] { Button5Click(); });
  return page;
}

// ---- Page 0 ----------------------------------------------------------------------------------

void TForm1::ComboBox1Change() {
  const int model = ComboBox1->currentIndex();
  // A cleared box reports -1, and anything outside the five models leaves the lists as they are.
  if (model < 0 || model > 4) return;
  ComboBox2->clear();
  ComboBox2->addItem("- Device COM port -");
  ComboBox3->clear();
  ComboBox3->addItem("- Device ID -");
  // The index of each entry equals its address because the header takes index 0: n = 10 gives
  // "0x0A / 10" at index 10.
  for (int n = 1; n <= 247; ++n) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%02X / %d", n, n);
    ComboBox3->addItem(text);
  }
  ComboBox4->clear();
  ComboBox4->addItems({"- Device communication protocol -", "Modbus RTU", "Modbus ASCII"});
  ComboBox6->clear();
  ComboBox6->addItem("- Communication parameters -");
  ComboBox5->clear();
  ComboBox5->addItem("- Baud rate -");
  // Model 0 lists BaudTable rows 0 to 10 and every other model rows 1 to 11, eleven rates each;
  // the entry at index k is row first + k - 1.
  const size_t first = model == 0 ? 0 : 1, last = model == 0 ? 10 : 11;
  for (size_t row = first; row <= last; ++row) ComboBox5->addItem(QString::number(BaudTable[row].Baud) + " bps");
  // Each box goes back to its header entry, so CheckPage0 treats it as not yet chosen.
  for (QComboBox *box : {static_cast<QComboBox *>(ComboBox2), ComboBox3, ComboBox4, ComboBox5, ComboBox6})
    box->setCurrentIndex(0);
  // The refilled boxes take the RS-485 enabled state again.
  RadioButtonClick();
}

void TForm1::RadioButtonClick() {
  const bool rs485 = RadioButton2->isChecked();
  for (QComboBox *box : {ComboBox3, ComboBox4, ComboBox5, ComboBox6}) box->setEnabled(rs485);
}

void TForm1::ComboBox4Change() {
  ComboBox6->clear();
  ComboBox6->addItem("- Communication parameters -");
  const int protocol = ComboBox4->currentIndex();
  // Modbus RTU (index 1) lists FramingTable rows 0 to 2, and Modbus ASCII (index 2) rows 3 and 4.
  // The header or -1 leaves only the header entry.
  const size_t first = protocol == 1 ? 0 : 3, last = protocol == 1 ? 2 : 4;
  if (protocol == 1 || protocol == 2)
    for (size_t row = first; row <= last; ++row) ComboBox6->addItem(QString::fromUtf8(FramingTable[row].Text.data(),
                                                                                     static_cast<int>(FramingTable[row].Text.size())));
  ComboBox6->setCurrentIndex(0);
}

void TForm1::ComboBox2DropDown() {
  ComboBox2->clear();
  ComboBox2->addItem("- Device COM port -");
  int32_t count = 0;
  Libraries_.Portlyn.GetComDeviceList(ComDevices.data(), ComDeviceCapacity, &count);
  // A reported count above ComDeviceCapacity is cut down to it, and a negative one becomes 0, so
  // the loop and OpenLink stay within ComDevices.
  ComDeviceCount_ = std::clamp(count, 0, ComDeviceCapacity);
  for (int i = 0; i < ComDeviceCount_; ++i) {
    const auto &d = ComDevices[static_cast<size_t>(i)];
    char ids[64];
    std::snprintf(ids, sizeof ids, " VendorID: 0x%04X ProductID: 0x%04X", d.VendorID, d.ProductID);
    // Entry i + 1 of the list is ComDevices[i]; OpenLink relies on this offset of one.
    ComboBox2->AddEntry(QString::fromLocal8Bit(d.PortName), QString::fromLatin1(ids));
  }
  ComboBox2->setCurrentIndex(0);
}

bool TForm1::CheckPage0() {
  const auto hint = [this](QWidget *box, const char *text) {
    Env_.Prompt->BalloonHint(box, "Attention", text);
    return false;
  };
  // Checks run in the order shown, port, address, protocol, framing, then baud rate, and only the
  // first failing box gets a hint.
  if (ComboBox2->currentIndex() <= 0) return hint(ComboBox2, "COM port not selected");
  if (RadioButton2->isChecked()) {
    if (ComboBox3->currentIndex() <= 0) return hint(ComboBox3, "Device network address not selected");
    if (ComboBox4->currentIndex() <= 0) return hint(ComboBox4, "Network protocol not selected");
    if (ComboBox6->currentIndex() <= 0) return hint(ComboBox6, "Communication parameters not selected");
    if (ComboBox5->currentIndex() <= 0) return hint(ComboBox5, "Baud rate not selected");
  }
  return true;
}

void TForm1::OpenLink() {
  TLinkChoice choice;
  choice.ModelItem = ComboBox1->currentIndex();
  choice.Rs485 = RadioButton2->isChecked();
  choice.AddressItem = ComboBox3->currentIndex();
  choice.ProtocolItem = ComboBox4->currentIndex();
  choice.BaudItem = ComboBox5->currentIndex();
  choice.FramingItem = ComboBox6->currentIndex();
  const TLinkParameters p = LinkParametersFor(choice);
  // The timeout is kept even when no link is opened below.
  RequestTimeout_ = p.RequestTimeout;
  const int port = ComboBox2->currentIndex() - 1;
  // An entry beyond the devices last listed opens nothing and shows nothing.
  if (port < 0 || port >= ComDeviceCount_) return;
  const char *path = ComDevices[static_cast<size_t>(port)].PortName;
  void *handle = Libraries_.Tarvolink.Open(path, p.Ascii ? 1 : 0, p.Baud, p.DataBits, p.Parity, p.StopBits,
                                           p.LinkTiming, LostLinkCallback, this);
  if (!handle) {
    // Why, where the user can do something about it, as the application says it.
    const int why = errno;
    if (OpenRefusals_) OpenRefusals_->Report(path, why);
    Env_.Prompt->Message(this, "Error E002", "Cannot connect to the target device.", TBoxIcon::Error);
    return;
  }
  LinkHandle_ = handle;
  OpenedLink_ = p;
  // The page changes only after a handle was obtained, so page 1 always has an open link.
  ShowPage(PageDownloadMethod);
  Button1->setEnabled(true);
}

void TForm1::CloseLink() {
  // The handle is cleared afterwards, so a second call closes nothing.
  if (LinkHandle_ && Libraries_.Tarvolink.Close) Libraries_.Tarvolink.Close(LinkHandle_);
  LinkHandle_ = nullptr;
}

void TForm1::OnLinkLost() {
  Env_.Prompt->Message(this, "Error E001", "Lost connection to device.\r\nThe utility will be closed.", TBoxIcon::Error);
  // With an ExitProcess that returns, the form stays open after the message.
  if (Env_.ExitProcess) Env_.ExitProcess(FatalExitCode);
}

// ---- Pages and buttons -----------------------------------------------------------------------

int TForm1::CurrentPage() const { return Notebook1->currentIndex(); }

void TForm1::ShowPage(int page) { Notebook1->setCurrentIndex(page); }

// Button2 is Next on pages 0 and 1 and Close on every other page.
void TForm1::Button2Click() {
  switch (CurrentPage()) {
  case PageConnectType:
    if (CheckPage0()) OpenLink();
    break;
  case PageDownloadMethod:
    // Its text becomes Close as soon as either later page is chosen.
    Button2->setText("Close");
    if (RadioButton3->isChecked()) {
      ShowPage(PageFromInternet);
      Button1->setEnabled(false);
      // The timer polls until ThrBEnded_ is set, then Timer1Timer re-enables Back.
      StartThrBThread();
      Timer1->start();
    } else {
      ShowPage(PageFromFile);
    }
    break;
  default: // "Close"
    close();
    break;
  }
}

void TForm1::Button1Click() {
  switch (CurrentPage()) {
  case PageDownloadMethod:
    // Going back to page 0 closes the link, so Next can open it again with new settings.
    CloseLink();
    Button1->setEnabled(false);
    ShowPage(PageConnectType);
    break;
  case PageFromFile:
    ShowPage(PageDownloadMethod);
    Button2->setText("Next >");
    // Leaving a page resets its progress, so returning to it starts clean.
    ProgressBar1->setValue(0);
    if (FileProgressLabel) FileProgressLabel->clear();
    break;
  case PageFromInternet:
    Button5->setEnabled(false);
    Label10->clear();
    Label11->clear();
    ProgressBar2->setValue(0);
    if (NetProgressLabel) NetProgressLabel->clear();
    ShowPage(PageDownloadMethod);
    Button2->setText("Next >");
    break;
  default:
    break;
  }
}

void TForm1::closeEvent(QCloseEvent *event) {
  // A running worker is stopped and joined before anything it uses goes away.
  StopWorker();
  CloseLink();
  // The image is released only after the worker is stopped.
  ImageFile.reset();
  event->accept();
}

// On page 3, the enabled state of Button2 tells which worker the poll waits for: enabled means
// ThrBEnded_, disabled means ThrCEnded_.
void TForm1::Timer1Timer() {
  const int page = CurrentPage();
  if (page == PageFromFile && ThrAEnded_) {
    Timer1->stop();
    if (FileUpdateDone_)
      Env_.Prompt->Message(this, "Completed",
                           "Software updating has been completed.\r\nYou can close the program and turn off the "
                           "power of the device.",
                           TBoxIcon::Information);
    else if (FileProgressLabel)
      FileProgressLabel->clear();
    // The buttons become usable again whether or not the update succeeded.
    for (QPushButton *b : {Button1, Button2, Button3, Button4}) b->setEnabled(true);
  } else if (page == PageFromInternet && Button2->isEnabled() && ThrBEnded_) {
    Timer1->stop();
    Button1->setEnabled(true);
  } else if (page == PageFromInternet && !Button2->isEnabled() && ThrCEnded_) {
    Timer1->stop();
    if (NetUpdateDone_)
      Env_.Prompt->Message(this, "Completed",
                           "Firmware updating has been completed.\r\nYou can close the program and turn off the "
                           "power of the device.",
                           TBoxIcon::Information);
    else if (NetProgressLabel)
      NetProgressLabel->clear();
    // As on the file page, the buttons come back after success or failure.
    for (QPushButton *b : {Button1, Button2, Button5}) b->setEnabled(true);
  }
}
