/*
 * Builds the main window in code, wires its buttons and timers to handlers, and runs the
 * application's start-up and shutdown. The constructor lays out every control first and then calls
 * FormCreate, which needs those controls. FormCreate creates the settings, the link's shared
 * objects, the port reader and the device descriptions in an order where each step uses the ones
 * before it. Shutdown is Quit, run once from closing or destruction, which ends the connection,
 * timers and threads. FormDestroy then joins the workers before freeing what they use. TLogRelay
 * queues log lines until a log window is attached.
 */
#include "FormMain.h"
#include "FormMainDebugger.h"

#include <QCloseEvent>
#include <algorithm>
#include <iostream>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "EditorDialogs.h"
#include "AccessibleHint.h"
#include "FormMainExampleSheet.h"
#include "FormMainILEditor.h"
#include "FormMainLadder.h"
#include "FormMainLadderGrid.h"
#include "FormMainMotorControl.h"
#include "UnitDeviceDesc.h"
#include "UnitModbusState.h"
#include "UnitProgramUpload.h"
#include "UnitRWRegistersThread.h"
#include "UnitReadPortThread.h"
#include "UnitReadWriteThread.h"
#include "UnitSharedObjects.h"
#include "QtMainThreadDispatch.h"
#include "QtPrompt.h"
#include "StatusShape.h"
#include "UnitCommonDatas.h"
#include "UnitLogs.h"
#include "UnitRenewComPortList.h"
#include "FormMainPrinting.h"
#include "PictureOnFirstUse.h"
#include "PrinterPicture.h"
#include "StartUpPreparation.h"
#include "UnitProgramSettings.h"
#include "UnitSettingsFile.h"

// ---------------------------------------------------------------------------------------------
// Log relay

void TLogRelay::AddLine(TLogKind kind, const std::string &text) {
  // One lock covers both the target and the queue. A line written from a worker while SetTarget
  // flushes is therefore either queued before the flush or forwarded after it, and order is kept.
  std::lock_guard lock(Lock_);
  if (Target_) {
    Target_->AddLine(kind, text);
  } else {
    Early_.emplace_back(kind, text);
  }
}

// A target receives the queued lines in arrival order, and the queue is emptied. Setting nullptr
// only stops forwarding, so later lines are queued again.
void TLogRelay::SetTarget(ILogSink *target) {
  std::lock_guard lock(Lock_);
  Target_ = target;
  if (!Target_) return;
  for (const auto &[kind, text] : Early_) Target_->AddLine(kind, text);
  Early_.clear();
}

// ---------------------------------------------------------------------------------------------
// Construction: the controls first, as the form designer would have laid them out, then the
// creation handler.

namespace {

// Sets the object name by which handlers, tests and the name-based control setters find the
// control. It returns the same pointer, so creation and naming fit in one expression.
template <class T> T *Named(T *widget, const char *name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

QLabel *NamedLabel(const char *name, const QString &caption, QWidget *parent) {
  return Named(new QLabel(caption, parent), name);
}

} // namespace

// A null prompt or dialogs object falls back to the Qt version over this window. Members are built
// in declaration order, and LogRelay_ is declared before PortPermissionNotice_, which is
// constructed on it.
TFormMain::TFormMain(std::unique_ptr<IPrompt> prompt, QWidget *parent, std::unique_ptr<IEditorDialogs> dialogs)
    : QMainWindow(parent), Dispatch_(std::make_unique<TQtMainThreadDispatch>()),
      Prompt_(prompt ? std::move(prompt) : std::make_unique<TQtPrompt>(this)),
      EditorDialogs_(dialogs ? std::move(dialogs) : std::make_unique<TQtEditorDialogs>(this)),
      PortPermissionNotice_(LogRelay_, std::cerr) {
  setObjectName(QStringLiteral("FormMain"));
  // The preparation exists before the controls are built. FormCreate takes its result and frees
  // it.
  StartUp_ = std::make_unique<TStartUpPreparation>(PortPermissionNotice_);
  BuildControls();
  // FormCreate uses the control pointers that BuildControls sets, so it must come second.
  FormCreate();
}

TFormMain::~TFormMain() {
  FormDestroy();
  // The pages keep the prompt and the dialogs, which go with the members: the pages go first.
  delete takeCentralWidget();
}

void TFormMain::BuildControls() {
  // With a title bar the window fits a 1366 by 768 screen.
  resize(1280, 720);
  // The connection panel is on the left. The right column stacks the language row, the pages
  // (stretch 1) and the status panel.
  auto *central = new QWidget(this);
  auto *layout = new QHBoxLayout(central);
  layout->addWidget(BuildConnectionPanel());
  auto *right = new QVBoxLayout;
  auto *top = new QHBoxLayout;
  top->addStretch(1);
  // The language combo is built and wired but stays hidden. With index -1 it shows its placeholder
  // until an item is chosen.
  cbxLanguage = Named(new QComboBox(central), "cbxLanguage");
  cbxLanguage->addItems({QStringLiteral("English"), QStringLiteral("Русский"), QStringLiteral("Español")});
  cbxLanguage->setPlaceholderText(QStringLiteral("Select language..."));
  cbxLanguage->setCurrentIndex(-1);
  cbxLanguage->setAccessibleName(QStringLiteral("Language"));
  cbxLanguage->setVisible(false);
  top->addWidget(cbxLanguage);
  right->addLayout(top);
  right->addWidget(BuildPages(), 1);
  right->addWidget(BuildStatusPanel());
  layout->addLayout(right, 1);
  setCentralWidget(central);

  // The status poll runs every 200 ms but is not started here. The watchdog ticks every 1200 ms
  // from construction on. The scan timer gets no interval here.
  TimerGetState = Named(new QTimer(this), "TimerGetState");
  TimerGetState->setInterval(200);
  TimerResetStateInfo = Named(new QTimer(this), "TimerResetStateInfo");
  TimerResetStateInfo->setInterval(1200);
  TimerResetStateInfo->start();
  TimerComPortsScan = Named(new QTimer(this), "TimerComPortsScan");

  connect(btnShowLogList, &QPushButton::clicked, this, [this] { btnShowLogListClick(); });
  connect(btnProgSettings, &QToolButton::clicked, this, [this] { btnProgSettingsClick(); });
  connect(btnRenewComList, &QPushButton::clicked, this, [this] { btnRenewComListClick(); });
  // One button connects and disconnects, as its caption says.
  connect(btnConnectComPort, &QPushButton::clicked, this, [this] {
    if (ConnectButtonDisconnects_) {
      DisconnectClick();
    } else {
      btnConnectComPortClick();
    }
  });
  connect(btnClosePort, &QPushButton::clicked, this, [this] { DisconnectClick(); });
  connect(EditID, &QLineEdit::editingFinished, this, [this] { EditIDExit(); });
  // Requests take the address from the field each time: the replies must carry the same one.
  connect(UpDownID, &QSpinBox::valueChanged, this, [this](int id) {
    // While the port is closed, ModBus keeps its address; FormCreate seeds it from the field. The
    // cast cannot truncate, since the spin box range is 1 to 255.
    if (Shared && Shared->SerialPort.IsOpen()) Shared->ModBus.SlaveId = static_cast<uint8_t>(id);
  });
  connect(cbxDeviceModel, &QComboBox::activated, this, [this] { cbxDeviceModelChange(); });
  connect(btnClearErrors, &QPushButton::clicked, this, [this] { btnClearErrorsClick(); });
  connect(btn200ms, &QPushButton::clicked, this, [this] { btn200msClick(); });
  connect(btn1000ms, &QPushButton::clicked, this, [this] { btn1000msClick(); });
  connect(btn10000ms, &QPushButton::clicked, this, [this] { btn10000msClick(); });
  connect(TimerComPortsScan, &QTimer::timeout, this, [this] { TimerComPortsScanTimer(); });
  connect(cbxLanguage, &QComboBox::activated, this, [this] { cbxLanguageChange(); });
  connect(TimerGetState, &QTimer::timeout, this, [this] { TimerGetStateTimer(); });
  connect(TimerResetStateInfo, &QTimer::timeout, this, [this] { TimerResetStateInfoTimer(); });
}

QWidget *TFormMain::BuildConnectionPanel() {
  auto *panel = Named(new QWidget(this), "pnlConnection");
  panel->setFixedWidth(220);
  auto *layout = new QVBoxLayout(panel);

  btnProgSettings = Named(new QToolButton(panel), "btnProgSettings");
  // Loaded when first drawn: the style's pictures cost a search of the icon themes.
  btnProgSettings->setIcon(StandardPictureOnFirstUse(*this, QStyle::SP_FileDialogDetailedView));
  SetPictureButtonHint(*btnProgSettings, QStringLiteral("Program Settings"));
  layout->addWidget(btnProgSettings, 0, Qt::AlignLeft);

  // The caption above the list and its button: the three side by side leave the list too
  // narrow for its placeholder.
  lblComPortSelect = NamedLabel("lblComPortSelect", QStringLiteral("COM port: "), panel);
  layout->addWidget(lblComPortSelect);
  auto *portRow = new QHBoxLayout;
  cbxPortNumber = Named(new QComboBox(panel), "cbxPortNumber");
  cbxPortNumber->setPlaceholderText(QStringLiteral("COM port..."));
  cbxPortNumber->setAccessibleName(QStringLiteral("COM port")); // also while no port is listed
  portRow->addWidget(cbxPortNumber, 1);
  btnRenewComList = Named(new QPushButton(QStringLiteral("Renew"), panel), "btnRenewComList");
  btnRenewComList->setToolTip(QStringLiteral("Renew the list of COM ports"));
  portRow->addWidget(btnRenewComList);
  layout->addLayout(portRow);

  auto *idRow = new QHBoxLayout;
  lblID = NamedLabel("lblID", QStringLiteral("ID:"), panel);
  UpDownID = Named(new QSpinBox(panel), "UpDownID");
  // The range keeps the id within a uint8_t. FormCreate copies the default of 1 into
  // ModBus.SlaveId.
  UpDownID->setRange(1, 255);
  UpDownID->setValue(1);
  // EditID is the spin box's own line edit, not a separate control. Naming it lets its
  // editingFinished reach EditIDExit and lets tests find it.
  EditID = Named(UpDownID->findChild<QLineEdit *>(), "EditID");
  lblID->setBuddy(UpDownID);
  idRow->addWidget(lblID);
  idRow->addWidget(UpDownID, 1);
  layout->addLayout(idRow);

  btnConnectComPort = Named(new QPushButton(QStringLiteral("Connect "), panel), "btnConnectComPort");
  layout->addWidget(btnConnectComPort);
  // This is a placeholder caption. The label stays hidden until a connection sets its text and
  // shows it.
  lblPortConnected = NamedLabel("lblPortConnected", QStringLiteral("Connected COMxx"), panel);
  lblPortConnected->setVisible(false);
  layout->addWidget(lblPortConnected);
  lblControllerVersion = NamedLabel("lblControllerVersion", QString(), panel);
  lblControllerVersion->setVisible(false);
  layout->addWidget(lblControllerVersion);
  btnClosePort = Named(new QPushButton(QStringLiteral("Close Port"), panel), "btnClosePort");
  btnClosePort->setVisible(false);
  layout->addWidget(btnClosePort);
  cbxDeviceModel = Named(new QComboBox(panel), "cbxDeviceModel");
  layout->addWidget(cbxDeviceModel);
  btnShowLogList = Named(new QPushButton(QStringLiteral("Show Log List"), panel), "btnShowLogList");
  layout->addWidget(btnShowLogList);
  layout->addWidget(BuildComParametersButton(panel));
  layout->addWidget(BuildStateIndicators(panel));
  layout->addStretch(1);
  return panel;
}

// The indicators share one grid, and row advances as each lambda adds rows. Inputs put their
// caption at row 0, shapes at 1 and labels at 2. Outputs use rows 3, 4 and 5. Run/Stop lands on
// row 6, then Errors on 7, then each error with its detail rows.
QWidget *TFormMain::BuildStateIndicators(QWidget *parent) {
  auto *box = Named(new QWidget(parent), "pnlStateIndicators");
  auto *grid = new QGridLayout(box);
  grid->setContentsMargins(0, 0, 0, 0);
  auto shape = [&](const QString &name) {
    auto *s = new TShape(box);
    s->setObjectName(name);
    s->setFixedSize(14, 14);
    return s;
  };
  int row = 0;
  auto ioRow = [&](const char *caption, const char *prefix, TShape **shapes, QLabel **labels) {
    grid->addWidget(new QLabel(QString::fromLatin1(caption), box), row++, 0, 1, 8);
    for (int i = 0; i < 8; ++i) {
      // For example, prefix "X" and i = 0 give n = "X0": the shape "shpX0" and the label "lblX0",
      // whose text is "X0".
      const QString n = QString::fromLatin1(prefix) + QString::number(i);
      shapes[i] = shape(QStringLiteral("shp") + n);
      // The temporary string's c_str lives until the end of the full expression, and Named copies
      // it into the object name before returning.
      labels[i] = Named(new QLabel(n, box), ("lbl" + n.toStdString()).c_str());
      grid->addWidget(shapes[i], row, i, Qt::AlignHCenter);
      grid->addWidget(labels[i], row + 1, i, Qt::AlignHCenter);
    }
    row += 2;
  };
  ioRow("Inputs:", "X", shpX, lblX);
  ioRow("Outputs:", "Y", shpY, lblY);

  auto shapeRow = [&](TShape *&s, const char *shapeName, QLabel *&l, const char *labelName, const char *caption) {
    s = shape(QString::fromLatin1(shapeName));
    l = NamedLabel(labelName, QString::fromLatin1(caption), box);
    grid->addWidget(s, row, 0);
    grid->addWidget(l, row, 1, 1, 7);
    ++row;
  };
  shapeRow(shpRunStop, "shpRunStop", lblRunStop, "lblRunStop", "Run/Stop");
  shapeRow(shpErrors, "shpErrors", lblErrors, "lblErrors", "Errors");
  // Error i + 1 gets caption ErrorCaptions[i] and the names shpError1 to shpError4 and lblError1
  // to lblError4.
  static constexpr const char *ErrorCaptions[4] = {"CR2032", "ROM", "Modbus", "User program"};
  for (int i = 0; i < 4; ++i) {
    const std::string n = std::to_string(i + 1);
    shapeRow(shpError[i], ("shpError" + n).c_str(), lblError[i], ("lblError" + n).c_str(), ErrorCaptions[i]);
    // Each detail label spans columns 1 to 7 directly under its error row and starts hidden.
    auto detail = [&](QLabel *&label, const char *name, const char *caption) {
      label = NamedLabel(name, QString::fromLatin1(caption), box);
      label->setVisible(false);
      grid->addWidget(label, row++, 1, 1, 7);
    };
    // The first three errors have one detail label each. The user-program error gets two, line and
    // code.
    if (i == 0) detail(lblReplaceBattery, "lblReplaceBattery", "Replace the  battery");
    if (i == 1) detail(lblMemoryErrorCode, "lblMemoryErrorCode", "code: ");
    if (i == 2) detail(lblModbusErrorCode, "lblModbusErrorCode", "code: ");
    if (i == 3) {
      detail(lblUserProgramErrorLine, "lblUserProgramErrorLine", "line:");
      detail(lblUserProgramErrorCode, "lblUserProgramErrorCode", "code:");
    }
  }
  // The two user-program labels answer a click.
  for (QLabel *clickable : {lblUserProgramErrorLine, lblUserProgramErrorCode}) {
    clickable->setCursor(Qt::PointingHandCursor);
    clickable->installEventFilter(this);
  }
  btnClearErrors = Named(new QPushButton(QStringLiteral("Clear"), box), "btnClearErrors");
  btnClearErrors->setVisible(false);
  grid->addWidget(btnClearErrors, row++, 0, 1, 8);

  // The interval buttons are built hidden, each on its own full-width row below Clear.
  auto hiddenButton = [&](QPushButton *&b, const char *name, const char *caption) {
    b = Named(new QPushButton(QString::fromLatin1(caption), box), name);
    b->setVisible(false);
    grid->addWidget(b, row++, 0, 1, 8);
  };
  hiddenButton(btn200ms, "btn200ms", "200 ms");
  hiddenButton(btn1000ms, "btn1000ms", "1000 ms");
  hiddenButton(btn10000ms, "btn10000ms", "10000 ms");
  return box;
}

QWidget *TFormMain::BuildPages() {
  // The order matters here. The direct-control sheet must exist before EmbedMotorControlPage fills
  // it, and BuildLadderPage must set TabSheetLDM before setCurrentWidget selects it.
  sPageControl1 = Named(new QTabWidget(this), "sPageControl1");
  TabSheetKOVA_Modbus_DirectControl = Named(new QWidget(sPageControl1), "TabSheetKOVA_Modbus_DirectControl");
  EmbedMotorControlPage();
  BuildSheetsNeverShown();
  sPageControl1->addTab(TabSheetKOVA_Modbus_DirectControl, QStringLiteral("Direct control - KOVA-Tovi ver.2"));
  sPageControl1->addTab(BuildLadderPage(), QStringLiteral("Ladder Diagram Mode"));
  sPageControl1->addTab(BuildInstructionListPage(), QStringLiteral("Instructions List Mode"));
  // The direct-control tab is shown when a model is applied.
  sPageControl1->setTabVisible(sPageControl1->indexOf(TabSheetKOVA_Modbus_DirectControl), false);
  sPageControl1->setCurrentWidget(TabSheetLDM);
  return sPageControl1;
}

void TFormMain::BuildSheetsNeverShown() {
  // Not pages of the page control, nor in the window at all: a hidden tab would still be
  // listed to assistive tools, whose press would show its sheet. Built, so that their
  // buttons work, and never shown.
  HiddenDirectControlSheet_ = std::make_unique<QWidget>();
  TabSheetQBXDravoDirectControl = Named(HiddenDirectControlSheet_.get(), "TabSheetQBXDravoDirectControl");
  TabSheetQBXDravoDirectControl->setWindowTitle(QStringLiteral("Direct control - QBX-Dravo"));
  // The example sheet has no parent; ExampleSheet_ owns it and frees it with the window's members.
  ExampleSheet_ = std::make_unique<TExampleSheet>(*Prompt_);
  TabSheet1 = ExampleSheet_.get();
  TabSheet1->setWindowTitle(QStringLiteral("Пример работы"));
  // The source is asked each time it is called. It therefore reflects DeviceDescriptions, which
  // FormCreate sets only after the controls exist; until then it returns an empty pointer.
  TabSheet1->SetDeviceSource([this] {
    return DeviceDescriptions ? DeviceDescriptions->CurrentDevice() : std::shared_ptr<const TDeviceDescription>();
  });
}

QWidget *TFormMain::BuildLadderPage() {
  // The page owns its controls. Copying the pointers into this window's fields lets handlers and
  // tests reach them by the same names.
  LadderPage = new TLadderPage(*Prompt_, sPageControl1);
  LadderPage->SetDeviceSource([this] {
    return DeviceDescriptions ? DeviceDescriptions->CurrentDevice() : std::shared_ptr<const TDeviceDescription>();
  });
  TabSheetLDM = LadderPage;
  PgControlAddLDMElements = LadderPage->PgControlAddLDMElements;
  TabSheetMainContacts = LadderPage->TabSheetMainContacts;
  TabSheetMotorControlBlocks = LadderPage->TabSheetMotorControlBlocks;
  btnIncScale = LadderPage->btnIncScale;
  Label2 = LadderPage->Label2;
  LDMGrid = LadderPage->LDMGrid;
  // The ladder commands are wired only after the page's control pointers above are set.
  WireLadderCommands();
  return TabSheetLDM;
}

QWidget *TFormMain::BuildInstructionListPage() {
  ILEditorPage = new TILEditorPage(*Prompt_, *EditorDialogs_, sPageControl1);
  TabSheetILM = ILEditorPage;
  pnlILPToolBar = ILEditorPage->pnlILPToolBar;
  RichEditILP = ILEditorPage->RichEditILP;
  MemoIlNums = ILEditorPage->MemoIlNums;
  MemoParamValues = ILEditorPage->MemoParamValues;
  btnSendToControllerIL = ILEditorPage->btnSendToControllerIL;

  // The read-back's and the debugger's buttons, shown while the driver reports STOP.
  btnReadFromControllerIL = Named(new QPushButton(QStringLiteral("Download")), "btnReadFromControllerIL");
  btnReadFromControllerIL->setToolTip(QStringLiteral("Read from controller"));
  connect(btnReadFromControllerIL, &QPushButton::clicked, this, [this] { btnReadFromControllerILClick(); });
  btnDebug = Named(new QPushButton(QStringLiteral("Debug")), "btnDebug");
  btnDebug->setToolTip(QStringLiteral("Debug user program"));
  connect(btnDebug, &QPushButton::clicked, this, [this] {
    // A click does nothing while no debugger page exists.
    if (DebuggerPage_) DebuggerPage_->btnDebugClick();
  });
  lblTurnToStopMode = Named(new QLabel(QStringLiteral("Turn the controller to STOP mode")), "lblTurnToStopMode");
  for (QWidget *widget : std::initializer_list<QWidget *>{btnReadFromControllerIL, btnDebug, lblTurnToStopMode}) {
    ILEditorPage->AddToolBarWidget(widget);
    widget->setVisible(false);
  }
  btnSendToControllerIL->setVisible(false);
  btnPrinterIL = Named(new QToolButton, "btnPrinterIL");
  // The page is not shown at start: its picture is loaded when it is first drawn. The styles
  // have no printer picture; where the icon theme has none either, the program draws its own.
  btnPrinterIL->setIcon(
      PictureOnFirstUse([] { return QIcon::fromTheme(QStringLiteral("document-print"), PrinterPicture()); }));
  SetPictureButtonHint(*btnPrinterIL, QStringLiteral("Print"));
  ILEditorPage->AddToolBarWidget(btnPrinterIL);
  connect(btnPrinterIL, &QToolButton::clicked, this, [this] { btnPrinterILClick(); });

  // The page reaches the window only through these callbacks: polling, the debug-mode query, the
  // current model and the upload.
  ILEditorPage->SetStatusPollingEnabler([this] { SetStatePolling(true); });
  ILEditorPage->SetDebugModeQuery([this] { return DebugMode(); });
  ILEditorPage->SetDeviceSource([this] {
    return DeviceDescriptions ? DeviceDescriptions->CurrentDevice() : std::shared_ptr<const TDeviceDescription>();
  });
  // The rows are sent as a register request to the address currently in the field, under
  // ProgramUploadLabel. The callback gives false while Shared is null, before FormCreate or after
  // FormDestroy.
  ILEditorPage->SetUploadSubmitter([this](TRegistersArray rows) {
    if (!Shared) return false;
    return Shared->ModBus.SubmitRegisterRequest(true, static_cast<uint8_t>(UpDownID->value()), rows, true,
                                                std::string(ProgramUploadLabel));
  });

  // Shown over the listing while a program is read back.
  pnlProgramReading = Named(new QWidget(ILEditorPage), "pnlProgramReading");
  pnlProgramReading->setAutoFillBackground(true);
  auto *reading = new QHBoxLayout(pnlProgramReading);
  reading->addWidget(new QLabel(QStringLiteral("Program is reading, wait..."), pnlProgramReading));
  lblProgramReadingCounter = NamedLabel("lblProgramReadingCounter", QStringLiteral("Commands: 0"), pnlProgramReading);
  reading->addWidget(lblProgramReadingCounter);
  pnlProgramReading->setGeometry(40, 60, 360, 40);
  pnlProgramReading->setVisible(false);
  return ILEditorPage;
}

void TFormMain::EmbedMotorControlPage() {
  auto *layout = new QVBoxLayout(TabSheetKOVA_Modbus_DirectControl);
  layout->setContentsMargins(0, 0, 0, 0);
  MotorControlPage = new TMotorControlPage(*Prompt_, TabSheetKOVA_Modbus_DirectControl);
  layout->addWidget(MotorControlPage);
  MotorControlPage->SetDeviceSource([this] {
    return DeviceDescriptions ? DeviceDescriptions->CurrentDevice() : std::shared_ptr<const TDeviceDescription>();
  });
  // DeviceState() is read on every call, so the page sees the current state object.
  MotorControlPage->SetDriveStateSource([this] { return DriveStateOf(DeviceState()); });
  MotorControlPage->SetGoUntilCommandStore([this](uint8_t code) { DeviceState().SetGoUntilCommand(code); });
}

// Attaching the log window flushes into it the lines the relay has queued since start-up.
void TFormMain::SetFormLogs(TFormLogs *formLogs) {
  FormLogs_ = formLogs;
  LogRelay_.SetTarget(formLogs);
}

// ---------------------------------------------------------------------------------------------
// Start-up

void TFormMain::FormCreate() {
  // Placement on the ladder grid is allowed from start-up on.
  LadderPage->LDPlacementAllowed = true;

  // CommonDatas must exist before the title, which reads its Version and CompanyName.
  CommonDatas = std::make_shared<TCommonDatas>();
  CreateLanguageStrings();

  setWindowTitle(QStringLiteral("TVK-Program-Modbus, ver.") + QString::fromStdString(CommonDatas->Version) +
                 QStringLiteral("  -  ") + QString::fromStdString(CommonDatas->CompanyName));

  // Take hands over the prepared descriptions and port list, and the preparation is then freed, so
  // StartUp_ is null after FormCreate.
  TStartUpData startUp = StartUp_->Take();
  StartUp_.reset();
  // The combo is filled without probing again. A port counts as present when its number is in
  // PortsPresent; for example, {3, 5} makes 5 present and 4 absent.
  FillComPortCombo([&present = startUp.PortsPresent](int n) {
    return std::find(present.begin(), present.end(), n) != present.end();
  });
  StartComPortListThread();
  InitLadderGrid();

  // The serial port, ModBus, the six events in their start-up states (EventReadPortThreadDone,
  // EventPortStringName and EventResponseStored reset; EventFrameThreadIdle, EventSequenceIdle
  // and EventFrameListFree set), RequestLock, ThreadLock and a cleared AppClosing.
  Shared = std::make_unique<TSharedObjects>(*CommonDatas, *Dispatch_, LogRelay_, *Prompt_, *this);
  Shared->AppClosing = false;
  // The reader must exist before SetOnRead hands the port its receive handler. EndReadPortThread
  // clears that handler before freeing the reader.
  ReadPortThread = std::make_unique<TReadPortThread>(*Shared);
  Shared->SerialPort.SetOnRead(ReadPortThread->ReceiveHandler());
  Shared->ModBus.ProtocolMode = 0;
  // The address is seeded from the field. The spin box handler changes it later only while the
  // port is open.
  Shared->ModBus.SlaveId = static_cast<uint8_t>(UpDownID->value());
  CreateDebug();

  // The descriptions are moved in before the combo is filled from them.
  DeviceDescriptions = std::move(startUp.DeviceDescriptions);
  for (const TDeviceDescription &description : DeviceDescriptions->DeviceDescriptions())
    cbxDeviceModel->addItem(QString::fromStdString(description.Name));
  WireLinkHooks();

  CreateEntryCondition();

  // Item 0 is selected only when a description exists, but ApplyFirstDeviceModel runs either way.
  if (cbxDeviceModel->count() > 0) cbxDeviceModel->setCurrentIndex(0);
  ApplyFirstDeviceModel();
  MotorControlPage->sliderSettingsGoUntilChange();

  LadderPage->LDCopy = TLadderClipboard{};
  ILChangeTracking = true;
  ILEditorPage->SetILChangeTracking(true);

  LoadProgramSettingsFile();
  // The settings file may set the poll interval, and anything under 100 ms is raised to 100. For
  // example, 50 becomes 100, while 150 stays 150.
  if (TimerGetState->interval() < 100) TimerGetState->setInterval(100);

  HookInstructionListMemos();
  // ShowNormalLayout comes last; its declaration says it enables status polling, so polling starts
  // only once everything above exists.
  cbxDebugOperandTypesChange();
  ShowNormalLayout();
}

void TFormMain::LoadProgramSettingsFile() {
  // Effects are empty when nothing was loaded. Of them, only the state-request interval concerns
  // this window.
  const auto effects = LoadSettingsFile(SettingsFileCandidates(), *CommonDatas);
  if (effects && effects->StateRequestInterval) TimerGetState->setInterval(*effects->StateRequestInterval);
}

bool TFormMain::FindSettingValue(const std::string &key, const std::vector<std::string> &lines, bool digitsOnly,
                                 std::string &value) const {
  // The :: prefix calls the free function of the same name rather than this member.
  return ::FindSettingValue(key, lines, digitsOnly, value);
}

// ---------------------------------------------------------------------------------------------
// Shutdown

void TFormMain::closeEvent(QCloseEvent *event) {
  // FormClose does nothing when FormCreate never created Shared.
  FormClose();
  // The log window closes with the application.
  if (FormLogs_) FormLogs_->hide();
  event->accept();
}

void TFormMain::FormClose() {
  if (!Shared) return;
  Quit();
}

void TFormMain::Quit() {
  // FormClose and FormDestroy both call Quit; Quitting_ makes its steps run once.
  if (Quitting_) return;
  Quitting_ = true;
  MaxStateRequestFailures = 0;
  // While the main thread still serves the link: debugging may have to end on the driver.
  EndConnection(TConnectionEnd::Quit);
  Shared->AppClosing = true;
  // From now on no worker waits for the main thread, which is about to wait for the workers.
  Dispatch_->BeginShutdown();
  TimerResetStateInfo->stop();
  TimerGetState->stop();
  // The scan ends with the closing flag; it is joined when the window is destroyed.
  if (ComPortListThread) ComPortListThread->Terminate();
  EndReadPortThread();
}

void TFormMain::EndReadPortThread() {
  if (!ReadPortThread) return;
  // Nothing may hand a received block to a reader that is gone.
  Shared->SerialPort.ClearOnRead();
  ReadPortThread->Terminate();
  // The reader's end signals EventReadPortThreadDone.
  ReadPortThread.reset();
}

void TFormMain::FormDestroy() {
  // Destroyed_ stops a second run from the destructor. A null Shared means start-up never created
  // the link objects.
  if (Destroyed_ || !Shared) return;
  Destroyed_ = true;
  // Quit returns at once when FormClose has already run it.
  Quit();
  FreeEntryCondition();
  // No worker may outlive the objects below: every one of them is joined before anything is
  // freed.
  JoinWindowThreads();
  // The link's own threads stop before the debugger and the shared objects they use are freed.
  Shared->StopThreads();
  FreeDebug();
  // ModBus, RequestLock, SerialPort, the events and ThreadLock.
  Shared.reset();

  // The relay drops its target before the settings go. Later lines are queued instead of reaching
  // a log window that may be gone.
  LogRelay_.SetTarget(nullptr);
  CommonDatas.reset();
}

// ---------------------------------------------------------------------------------------------
// Other handlers

void TFormMain::resizeEvent(QResizeEvent *event) {
  QMainWindow::resizeEvent(event);
  FormResize();
}

void TFormMain::FormResize() {
  // LadderPage is null until BuildLadderPage has run.
  if (LadderPage) LadderPage->FormResize();
}

void TFormMain::showEvent(QShowEvent *event) {
  QMainWindow::showEvent(event);
  FormShow();
}

// Every show event hides the read-back panel, whatever state it was left in.
void TFormMain::FormShow() { pnlProgramReading->setVisible(false); }

void TFormMain::SetPrinterChooser(std::unique_ptr<IPrinterChooser> chooser) { PrinterChooser_ = std::move(chooser); }

// The listing lines, their numbers and the editor's font go out together, along with the screen's
// vertical DPI.
void TFormMain::btnPrinterILClick() {
  TListingPrintJob job;
  job.Lines = ILEditorPage->RichEditILP->Lines();
  job.Numbers = ILEditorPage->MemoIlNums->Lines();
  job.Font = ILEditorPage->RichEditILP->font();
  // The Qt chooser is created on the first print, unless SetPrinterChooser already gave one.
  if (!PrinterChooser_) PrinterChooser_ = std::make_unique<TQtPrinterChooser>(this);
  PrintListingTo(*PrinterChooser_, job, logicalDpiY());
}

void TFormMain::btnProgSettingsClick() {
  // The dialog lives on the stack and is modal, so it is freed when exec returns.
  TFormProgramSettings dialog(*CommonDatas, *TimerGetState, this);
  dialog.exec();
}

void TFormMain::btnShowLogListClick() {
  // Nothing happens until SetFormLogs has given a log window. raise brings an already open log
  // window to the front.
  if (!FormLogs_) return;
  FormLogs_->show();
  FormLogs_->raise();
}


// ---------------------------------------------------------------------------------------------
// Steps that the features still to be built fill in: each does nothing yet.

void TFormMain::InitLadderGrid() { LadderPage->InitLadderGrid(); }
void TFormMain::HookInstructionListMemos() {}
void TFormMain::FreeEntryCondition() {}
