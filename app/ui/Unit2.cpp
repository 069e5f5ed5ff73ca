/*
 * Builds the main window in code, each control created, named and placed in a layout before the
 * creation handler runs. FormCreate makes the shared objects, the port reader and the model list,
 * and reads the settings file. FormClose and FormDestroy end the worker threads with bounded waits
 * before freeing what those threads use. TLogRelay holds log lines written before the log window
 * is set and hands them over once it is.
 */
#include "Unit2.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "UnitDeviceDesc.h"
#include "UnitRWRegistersThread.h"
#include "UnitReadPortThread.h"
#include "UnitReadWriteThread.h"
#include "UnitSharedObjects.h"
#include "QtMainThreadDispatch.h"
#include "QtPrompt.h"
#include "StatusShape.h"
#include "UnitCommonDatas.h"
#include "UnitLogs.h"
#include "UnitSettingsFile.h"

// ---------------------------------------------------------------------------------------------
// Log relay

void TLogRelay::AddLine(TLogKind kind, const std::string &text) {
  std::lock_guard lock(Lock_);
  // Target_ is read under Lock_, so no line can go straight through while SetTarget is still
  // replaying held ones.
  if (Target_) {
    Target_->AddLine(kind, text);
  } else {
    Early_.emplace_back(kind, text);
  }
}

void TLogRelay::SetTarget(ILogSink *target) {
  std::lock_guard lock(Lock_);
  Target_ = target;
  // A null target only detaches; lines logged from then on are held in Early_ again.
  if (!Target_) return;
  // Held lines reach the target oldest first, ahead of any line logged after this call.
  for (const auto &[kind, text] : Early_) Target_->AddLine(kind, text);
  Early_.clear();
}

// ---------------------------------------------------------------------------------------------
// Construction: the controls first, as the form designer would have laid them out, then the
// creation handler.

namespace {

// Returns the same pointer with its own type, so creating, naming and storing a control fit in one
// expression.
template <class T> T *Named(T *widget, const char *name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

QLabel *NamedLabel(const char *name, const QString &caption, QWidget *parent) {
  return Named(new QLabel(caption, parent), name);
}

} // namespace

// A null prompt gives a TQtPrompt over this window. The dispatch is made here, so the window must
// be built on the GUI thread, which becomes the dispatch's main thread.
TFormMain::TFormMain(std::unique_ptr<IPrompt> prompt, QWidget *parent)
    : QMainWindow(parent), Dispatch_(std::make_unique<TQtMainThreadDispatch>()),
      Prompt_(prompt ? std::move(prompt) : std::make_unique<TQtPrompt>(this)) {
  setObjectName(QStringLiteral("FormMain"));
  // Controls come first: FormCreate reads UpDownID, fills cbxDeviceModel and sets the timers made
  // here.
  BuildControls();
  FormCreate();
}

TFormMain::~TFormMain() { FormDestroy(); }

void TFormMain::BuildControls() {
  resize(1280, 800);
  auto *central = new QWidget(this);
  auto *layout = new QHBoxLayout(central);
  layout->addWidget(BuildConnectionPanel());
  auto *right = new QVBoxLayout;
  auto *top = new QHBoxLayout;
  top->addStretch(1);
  cbxLanguage = Named(new QComboBox(central), "cbxLanguage");
  // The order of these items must match the codes in cbxLanguageChange.
  cbxLanguage->addItems({QStringLiteral("English"), QStringLiteral("Русский"), QStringLiteral("Español")});
  cbxLanguage->setPlaceholderText(QStringLiteral("Select language..."));
  // With no current item the placeholder shows, and no language is chosen.
  cbxLanguage->setCurrentIndex(-1);
  cbxLanguage->setVisible(false);
  top->addWidget(cbxLanguage);
  right->addLayout(top);
  right->addWidget(BuildPages(), 1);
  right->addWidget(BuildStatusPanel());
  layout->addLayout(right, 1);
  setCentralWidget(central);

  TimerGetState = Named(new QTimer(this), "TimerGetState");
  // TimerGetState is not started here; the settings file read in FormCreate may replace this 200
  // ms.
  TimerGetState->setInterval(200);
  TimerResetStateInfo = Named(new QTimer(this), "TimerResetStateInfo");
  TimerResetStateInfo->setInterval(1200);
  // TimerResetStateInfo runs from construction on, every 1.2 seconds.
  TimerResetStateInfo->start();

  connect(btnShowLogList, &QPushButton::clicked, this, [this] { btnShowLogListClick(); });
  // activated is emitted only when the user picks an item, so setting the index in code changes no
  // language.
  connect(cbxLanguage, &QComboBox::activated, this, [this] { cbxLanguageChange(); });
  connect(TimerGetState, &QTimer::timeout, this, [this] { TimerGetStateTimer(); });
  connect(TimerResetStateInfo, &QTimer::timeout, this, [this] { TimerResetStateInfoTimer(); });
}

QWidget *TFormMain::BuildConnectionPanel() {
  auto *panel = Named(new QWidget(this), "pnlConnection");
  panel->setFixedWidth(220);
  auto *layout = new QVBoxLayout(panel);

  auto *portRow = new QHBoxLayout;
  lblComPortSelect = NamedLabel("lblComPortSelect", QStringLiteral("COM port: "), panel);
  cbxPortNumber = Named(new QComboBox(panel), "cbxPortNumber");
  cbxPortNumber->setPlaceholderText(QStringLiteral("COM port..."));
  portRow->addWidget(lblComPortSelect);
  portRow->addWidget(cbxPortNumber, 1);
  layout->addLayout(portRow);

  auto *idRow = new QHBoxLayout;
  lblID = NamedLabel("lblID", QStringLiteral("ID:"), panel);
  UpDownID = Named(new QSpinBox(panel), "UpDownID");
  // The range keeps the id within what FormCreate casts to uint8_t.
  UpDownID->setRange(1, 255);
  UpDownID->setValue(1);
  // EditID is the spin box's own line edit, found as its child and given a name, not a control of
  // its own.
  EditID = Named(UpDownID->findChild<QLineEdit *>(), "EditID");
  idRow->addWidget(lblID);
  idRow->addWidget(UpDownID, 1);
  layout->addLayout(idRow);

  btnConnectComPort = Named(new QPushButton(QStringLiteral("Connect "), panel), "btnConnectComPort");
  layout->addWidget(btnConnectComPort);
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
  layout->addStretch(1);
  return panel;
}

QWidget *TFormMain::BuildStatusPanel() {
  auto *panel = Named(new QWidget(this), "pnlStatus");
  auto *layout = new QHBoxLayout(panel);
  shpState = Named(new TShape(panel), "shpState");
  lblCommunicationState = NamedLabel("lblCommunicationState", QStringLiteral("Not connected"), panel);
  lblCommunicationResult = NamedLabel("lblCommunicationResult", QString(), panel);
  lblCommunicationResult->setVisible(false);
  lblCommandsTransfered = NamedLabel("lblCommandsTransfered", QString(), panel);
  layout->addWidget(shpState);
  layout->addWidget(lblCommunicationState);
  layout->addWidget(lblCommunicationResult);
  layout->addWidget(lblCommandsTransfered);
  layout->addStretch(1);
  return panel;
}

QWidget *TFormMain::BuildPages() {
  sPageControl1 = Named(new QTabWidget(this), "sPageControl1");
  TabSheetKOVA_Modbus_DirectControl = Named(new QWidget(sPageControl1), "TabSheetKOVA_Modbus_DirectControl");
  TabSheetQBXDravoDirectControl = Named(new QWidget(sPageControl1), "TabSheetQBXDravoDirectControl");
  TabSheet1 = Named(new QWidget(sPageControl1), "TabSheet1");
  sPageControl1->addTab(TabSheetKOVA_Modbus_DirectControl, QStringLiteral("Direct control - KOVA-Tovi ver.2"));
  sPageControl1->addTab(BuildLadderPage(), QStringLiteral("Ladder Diagram Mode"));
  sPageControl1->addTab(BuildInstructionListPage(), QStringLiteral("Instructions List Mode"));
  sPageControl1->addTab(TabSheetQBXDravoDirectControl, QStringLiteral("Direct control - QBX-Dravo"));
  sPageControl1->addTab(TabSheet1, QStringLiteral("Пример работы"));
  // The direct-control tab is shown when a model is applied; the other two never.
  for (QWidget *hidden : {TabSheetKOVA_Modbus_DirectControl, TabSheetQBXDravoDirectControl, TabSheet1})
    sPageControl1->setTabVisible(sPageControl1->indexOf(hidden), false);
  // TabSheetLDM is set by BuildLadderPage, which the addTab call above has already run, so this
  // line must come after it.
  sPageControl1->setCurrentWidget(TabSheetLDM);
  return sPageControl1;
}

QWidget *TFormMain::BuildLadderPage() {
  TabSheetLDM = Named(new QWidget(this), "TabSheetLDM");
  auto *layout = new QVBoxLayout(TabSheetLDM);
  PgControlAddLDMElements = Named(new QTabWidget(TabSheetLDM), "PgControlAddLDMElements");
  TabSheetMainContacts = Named(new QWidget(PgControlAddLDMElements), "TabSheetMainContacts");
  TabSheetMotorControlBlocks = Named(new QWidget(PgControlAddLDMElements), "TabSheetMotorControlBlocks");
  auto *tools = new QHBoxLayout(TabSheetMainContacts);
  btnIncScale = Named(new QToolButton(TabSheetMainContacts), "btnIncScale");
  btnIncScale->setText(QStringLiteral("+"));
  Label2 = NamedLabel("Label2", QString(), TabSheetMainContacts);
  Label2->setVisible(false);
  tools->addWidget(btnIncScale);
  tools->addWidget(Label2);
  tools->addStretch(1);
  PgControlAddLDMElements->addTab(TabSheetMainContacts, QStringLiteral("Main contacts"));
  PgControlAddLDMElements->addTab(TabSheetMotorControlBlocks, QStringLiteral("Motor control commands"));
  layout->addWidget(PgControlAddLDMElements);

  // FormResize reads the widths of columns 0, 1 and 3 of this grid.
  LDMGrid = Named(new QTableWidget(5, 15, TabSheetLDM), "LDMGrid");
  LDMGrid->horizontalHeader()->setVisible(false);
  LDMGrid->verticalHeader()->setVisible(false);
  LDMGrid->horizontalHeader()->setDefaultSectionSize(49);
  LDMGrid->verticalHeader()->setDefaultSectionSize(40);
  layout->addWidget(LDMGrid, 1);
  return TabSheetLDM;
}

QWidget *TFormMain::BuildInstructionListPage() {
  TabSheetILM = Named(new QWidget(this), "TabSheetILM");
  auto *layout = new QVBoxLayout(TabSheetILM);
  pnlILPToolBar = Named(new QWidget(TabSheetILM), "pnlILPToolBar");
  layout->addWidget(pnlILPToolBar);
  auto *memos = new QHBoxLayout;
  MemoIlNums = Named(new QPlainTextEdit(TabSheetILM), "MemoIlNums");
  MemoIlNums->setReadOnly(true);
  MemoIlNums->setFixedWidth(60);
  // RichEditILP takes the spare width between the two read-only, fixed-width columns beside it.
  RichEditILP = Named(new QPlainTextEdit(TabSheetILM), "RichEditILP");
  MemoParamValues = Named(new QPlainTextEdit(TabSheetILM), "MemoParamValues");
  MemoParamValues->setReadOnly(true);
  MemoParamValues->setFixedWidth(160);
  memos->addWidget(MemoIlNums);
  memos->addWidget(RichEditILP, 1);
  memos->addWidget(MemoParamValues);
  layout->addLayout(memos, 1);
  // Hidden by FormShow each time the window is shown.
  pnlProgramReading = Named(new QWidget(TabSheetILM), "pnlProgramReading");
  auto *reading = new QHBoxLayout(pnlProgramReading);
  reading->addWidget(new QLabel(QStringLiteral("Program is reading, wait..."), pnlProgramReading));
  lblProgramReadingCounter = NamedLabel("lblProgramReadingCounter", QStringLiteral("Commands: 0"), pnlProgramReading);
  reading->addWidget(lblProgramReadingCounter);
  layout->addWidget(pnlProgramReading);
  return TabSheetILM;
}

// The log window is not owned here; the relay replays to it what was logged before it was set.
void TFormMain::SetFormLogs(TFormLogs *formLogs) {
  FormLogs_ = formLogs;
  LogRelay_.SetTarget(formLogs);
}

// ---------------------------------------------------------------------------------------------
// Start-up

void TFormMain::FormCreate() {
  LDPlacementAllowed = true;

  // CommonDatas comes first: the title, the shared objects and the settings file all read it.
  CommonDatas = std::make_shared<TCommonDatas>();
  CreateLanguageStrings();

  setWindowTitle(QStringLiteral("TVK-Program-Modbus, ver.") + QString::fromStdString(CommonDatas->Version) +
                 QStringLiteral("  -  ") + QString::fromStdString(CommonDatas->CompanyName));

  FillComPortCombo();
  StartComPortListThread();
  InitLadderGrid();

  // The serial port, ModBus, the six events in their start-up states (EventReadPortThreadDone,
  // EventPortStringName and EventResponseStored reset; EventFrameThreadIdle, EventSequenceIdle
  // and EventFrameListFree set), RequestLock, ThreadLock and a cleared AppClosing.
  Shared = std::make_unique<TSharedObjects>(*CommonDatas, *Dispatch_, LogRelay_, *Prompt_, *this);
  // Cleared explicitly: FormClose and FormDestroy set it when the workers must stop.
  Shared->AppClosing = false;
  // The reader exists before its handler is given to the port; EndReadPortThread clears the
  // handler before freeing it.
  ReadPortThread = std::make_unique<TReadPortThread>(*Shared);
  Shared->SerialPort.SetOnRead(ReadPortThread->ReceiveHandler());
  Shared->ModBus.ProtocolMode = 0;
  // The spin box holds 1 to 255, so the cast loses nothing; it starts at 1.
  Shared->ModBus.SlaveId = static_cast<uint8_t>(UpDownID->value());
  CreateDebug();

  DeviceDescriptions = std::make_unique<TDeviceDescriptions>();
  DeviceDescriptions->LoadDeviceDescriptions();
  // Combo items follow the order of the descriptions, so an item's index is the index of its
  // description.
  for (const TDeviceDescription &description : DeviceDescriptions->DeviceDescriptions())
    cbxDeviceModel->addItem(QString::fromStdString(description.Name));

  CreateEntryCondition();

  // The first model is chosen only when the list is not empty; otherwise the index stays -1.
  if (cbxDeviceModel->count() > 0) cbxDeviceModel->setCurrentIndex(0);
  ApplyDeviceModel();
  sliderSettingsGoUntilChange();

  LDCopyBuffer = TLDMLayers{};
  ILChangeTracking = true;

  LoadProgramSettingsFile();
  // An interval below 100 ms from the settings file is raised: 50 becomes 100, 150 stays.
  if (TimerGetState->interval() < 100) TimerGetState->setInterval(100);

  HookInstructionListMemos();
  cbxDebugOperandTypesChange();
  ShowNormalLayout();
}

void TFormMain::LoadProgramSettingsFile() {
  const auto effects = LoadSettingsFile(SettingsFileCandidates(), *CommonDatas);
  // When loading gives no result, or one without StateRequestInterval, the 200 ms set in
  // BuildControls stays.
  if (effects && effects->StateRequestInterval) TimerGetState->setInterval(*effects->StateRequestInterval);
}

bool TFormMain::FindSettingValue(const std::string &key, const std::vector<std::string> &lines, bool digitsOnly,
                                 std::string &value) const {
  // The :: is needed because this member would otherwise hide the free function of the same name.
  return ::FindSettingValue(key, lines, digitsOnly, value);
}

// ---------------------------------------------------------------------------------------------
// Shutdown

void TFormMain::closeEvent(QCloseEvent *event) {
  // FormClose stops the workers before the log window is hidden and the close is accepted.
  FormClose();
  // The log window closes with the application.
  if (FormLogs_) FormLogs_->hide();
  event->accept();
}

void TFormMain::FormClose() {
  // Without shared objects there is nothing to stop; FormDestroy may already have freed them.
  if (!Shared) return;
  MaxStateRequestFailures = 0;
  Shared->AppClosing = true;
  // From now on no worker waits for the main thread, which is about to wait for the workers.
  Dispatch_->BeginShutdown();

  // Both timers stop before the workers end, so no further tick runs their handlers after closing.
  TimerResetStateInfo->stop();
  TimerGetState->stop();

  TerminateClosingThreads();

  const TCommonDatas &c = *CommonDatas;
  // Each wait is bounded by a sum of the link timeouts, and its result is not checked, so closing
  // goes on when a worker is late.
  Shared->EventReadPortThreadDone.WaitFor(c.ComPortTimeoutRead() + c.ComPortTimeoutHandle() +
                                          c.ResponseHandleTimeout1());
  // One response timeout for each send attempt: with 3 attempts of 500 ms, at most 1500 ms.
  Shared->EventFrameThreadIdle.WaitFor(c.ResponseTimeout() * c.SendAttempts());
}

void TFormMain::TerminateClosingThreads() {
  {
    // The pointers are read under ThreadLock: a thread that ends clears its own under it.
    TCriticalSectionGuard lock(Shared->ThreadLock);
    if (Shared->RWRegistersThread) Shared->RWRegistersThread->Terminate();
    if (Shared->RWThread) Shared->RWThread->Terminate();
  }
  // The reader is ended outside ThreadLock, after the lock above has been released.
  EndReadPortThread();
}

void TFormMain::EndReadPortThread() {
  if (!ReadPortThread) return;
  // Nothing may hand a received block to a reader that is gone.
  Shared->SerialPort.SetOnRead({});
  ReadPortThread->Terminate();
  // The reader's end signals EventReadPortThreadDone.
  ReadPortThread.reset();
}

void TFormMain::TerminateLinkThreads() {
  // Every stop request, including the reader's, runs under ThreadLock, so no thread clears its
  // pointer while it is being read. The reader is only asked to stop here; EndReadPortThread frees
  // it later.
  TCriticalSectionGuard lock(Shared->ThreadLock);
  TerminatePacketReadThread();
  StopDebugReadThread();
  TerminateComPortListThread();
  if (Shared->RWRegistersThread) Shared->RWRegistersThread->Terminate();
  if (Shared->PrevRWRegistersThread) Shared->PrevRWRegistersThread->Terminate();
  if (Shared->RWThread) Shared->RWThread->Terminate();
  if (ReadPortThread) ReadPortThread->Terminate();
}

void TFormMain::FormDestroy() {
  // Runs once: Destroyed_ stops a second run, and a missing Shared means there is nothing to free.
  if (Destroyed_ || !Shared) return;
  Destroyed_ = true;

  Shared->AppClosing = true;
  // Called again because destruction can come without a close event; repeating it only sets the
  // same flag.
  Dispatch_->BeginShutdown();
  Shared->SerialPort.Close();
  FreeEntryCondition();
  StopReadBack();

  TerminateLinkThreads();

  const TCommonDatas &c = *CommonDatas;
  // The extra wait applies only while a packet-read thread exists.
  if (PacketReadThreadPresent())
    Shared->EventSequenceIdle.WaitFor(c.ComPortTimeout() + c.ResponseTimeout() + c.CycleReadDelay() +
                                      c.ResponseHandleTimeout2());
  Shared->EventFrameThreadIdle.WaitFor(c.TotalTimeout());
  Shared->EventSequenceIdle.WaitFor(c.TotalTimeout() + c.CycleReadDelay());
  Shared->EventFrameListFree.WaitFor(c.CycleReadDelay());
  // If FormClose already ended the reader, ReadPortThread is null and this returns at once.
  EndReadPortThread();
  Shared->EventReadPortThreadDone.WaitFor(c.ComPortTimeoutRead() + c.ComPortTimeoutHandle() +
                                          c.ResponseHandleTimeout1());

  // The waits give the workers time to leave their loops; none may outlive the objects below,
  // so every one of them is joined before anything is freed.
  JoinWindowThreads();
  Shared->StopThreads();

  FreeDebug();
  Shared->EventSequenceIdle.WaitFor(c.ComPortTimeout() + c.ResponseTimeout() + c.CycleReadDelay() +
                                    c.ResponseHandleTimeout2());
  // ModBus, RequestLock, SerialPort, the events and ThreadLock.
  Shared.reset();

  // Lines logged from now on are held in the relay instead of going to the log window.
  LogRelay_.SetTarget(nullptr);
  // CommonDatas goes last: the shared objects were built from it and are gone by now.
  CommonDatas.reset();
}

// ---------------------------------------------------------------------------------------------
// Other handlers

void TFormMain::resizeEvent(QResizeEvent *event) {
  QMainWindow::resizeEvent(event);
  // FormResize runs after the base class has handled the new size.
  FormResize();
}

void TFormMain::FormResize() {
  // Column 3 is read below, so the grid needs at least four columns.
  if (!LDMGrid || LDMGrid->columnCount() <= 3) return;
  // Example: a page 800 pixels wide with columns 0 and 1 at 49 pixels gives 800 - 5 - 49 - 49 =
  // 697 pixels available.
  const int available = TabSheetMainContacts->width() - 5 - LDMGrid->columnWidth(0) - LDMGrid->columnWidth(1);
  LDMaxColWidth = available / MinLadderColumns;
  // LDColWidth is the floor for the widest column allowed.
  if (LDMaxColWidth < LDColWidth) LDMaxColWidth = LDColWidth;
  const int firstLadderColumnWidth = LDMGrid->columnWidth(3);
  // The + button stays enabled only while the ladder columns can still widen.
  btnIncScale->setEnabled(firstLadderColumnWidth < LDMaxColWidth);
  // A zero width would make the division below divide by zero.
  if (firstLadderColumnWidth <= 0) return;
  // With 697 pixels available and column 3 at 49 pixels, 697 / 49 = 14 columns fit, so LDScale is
  // LDWideColumnCount minus 14.
  LDScale = LDWideColumnCount - available / firstLadderColumnWidth;
  Label2->setText(QStringLiteral("Scl=") + QString::number(LDScale));
}

void TFormMain::showEvent(QShowEvent *event) {
  QMainWindow::showEvent(event);
  // FormShow runs after the base class has shown the window.
  FormShow();
}

void TFormMain::FormShow() { pnlProgramReading->setVisible(false); }

void TFormMain::btnShowLogListClick() {
  // Until SetFormLogs gives a log window, the button does nothing.
  if (!FormLogs_) return;
  FormLogs_->show();
  FormLogs_->raise();
}

void TFormMain::cbxLanguageChange() {
  static constexpr const char16_t *Codes[] = {u"EN", u"RU", u"ES"};
  const int index = cbxLanguage->currentIndex();
  // Index -1 (no choice) or an index past the codes changes nothing; for example, Español at index
  // 2 gives ES.
  if (index < 0 || index >= static_cast<int>(std::size(Codes))) return;
  CommonDatas->SetLanguage(Codes[index]);
}

// ---------------------------------------------------------------------------------------------
// Steps that the features still to be built fill in: each does nothing yet.

void TFormMain::CreateLanguageStrings() {}
void TFormMain::FillComPortCombo() {}
void TFormMain::StartComPortListThread() {}
void TFormMain::InitLadderGrid() {}
void TFormMain::CreateDebug() {}
void TFormMain::CreateEntryCondition() {}
void TFormMain::ApplyDeviceModel() {}
void TFormMain::sliderSettingsGoUntilChange() {}
void TFormMain::HookInstructionListMemos() {}
void TFormMain::cbxDebugOperandTypesChange() {}
void TFormMain::ShowNormalLayout() {}
void TFormMain::TimerGetStateTimer() {}
void TFormMain::TimerResetStateInfoTimer() {}
void TFormMain::btnEndDebugClick() {}
void TFormMain::FreeEntryCondition() {}
void TFormMain::StopReadBack() {}
void TFormMain::TerminatePacketReadThread() {}
void TFormMain::StopDebugReadThread() {}
void TFormMain::TerminateComPortListThread() {}
// Reporting no packet-read thread makes FormDestroy skip its first EventSequenceIdle wait.
bool TFormMain::PacketReadThreadPresent() const { return false; }
void TFormMain::JoinWindowThreads() {}
void TFormMain::FreeDebug() {}
