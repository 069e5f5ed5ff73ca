#pragma once
// The main window: start-up and shutdown of the application, the process-wide objects that the
// link and the windows share (settings, serial port, events, locks, the closing flag), and the
// controls of the connection and status panels and of the pages.
#include <QMainWindow>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "EditorDialogs.h"
#include "LadderGrid.h"
#include "LinkInterfaces.h"
#include "PortPermissionNotice.h"
#include "UnitModbusState.h"
#include "ReadBackView.h"
#include "WindowNotifications.h"

class IMainThreadDispatch;
class IPrinterChooser;
class QAbstractButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableView;
class QTimer;
class QToolButton;
class QWidget;
class TCommonDatas;
class TDebuggerPage;
class TDeviceDescriptions;
class TStartUpPreparation;
class TExampleSheet;
class TReadPortThread;
struct TSharedObjects;
class TFormComParameters;
struct TRWmbrReg;
class TFormLogs;
struct TLangStrings;
class TILEditorPage;
class TLadderPage;
class TMotorControlPage;
class TMotorBlocksPanel;
class TRenewComPortList;
class TShape;
struct TDeviceDescription;

// The log as the link sees it from start-up on: lines written before the log window exists
// are kept and handed to it once it is there.
class TLogRelay final : public ILogSink {
public:
  void AddLine(TLogKind kind, const std::string &text) override;
  void SetTarget(ILogSink *target);

private:
  std::mutex Lock_;
  ILogSink *Target_ = nullptr;
  std::deque<std::pair<TLogKind, std::string>> Early_;
};

class TFormMain : public QMainWindow,
                  public IWindowNotifications,
                  public IWindowControls,
                  public IDeviceStateWindow,
                  public IReadBackView {
  Q_OBJECT

public:
  // prompt: the message boxes; a Qt message box over this window when none is given.
  // dialogs: the file dialogs and three-way questions; Qt dialogs when none are given.
  explicit TFormMain(std::unique_ptr<IPrompt> prompt = nullptr, QWidget *parent = nullptr,
                     std::unique_ptr<IEditorDialogs> dialogs = nullptr);
  ~TFormMain() override;

  // The log window, created by the main block after this window.
  void SetFormLogs(TFormLogs *formLogs);
  TFormLogs *FormLogs() const { return FormLogs_; }
  IMainThreadDispatch &Dispatch() { return *Dispatch_; }
  IPrompt &Prompt() { return *Prompt_; }
  ILogSink &LogSink() { return LogRelay_; }

  // The driver's state as the replies report it.
  TDeviceState &DeviceState();
  // The debugger (the debug layout of the instruction-list page and its driver side).
  TDebuggerPage *DebuggerPage() const { return DebuggerPage_.get(); }

  // What the link shows on this window (main thread). ClosePortAndResetUi: the link gave the
  // line up, or the driver reported a communication error (EndConnection).
  void ClosePortAndResetUi() override;
  void RefreshBreakPoints() override;
  void SetStatePolling(bool enabled) override;
  void SetStateShapeColor(TColor color) override;
  std::string CommunicationStateCaption() override;
  void SetCommunicationStateCaption(const std::string &text) override;
  void ShowCommunicationResult(const std::string &text, TColor color) override;
  void SetCommandsTransferredCaption(const std::string &text) override;
  void SetPortConnectedCaption(const std::string &text) override;
  void SetConnectButtonCaption(const std::string &text) override;

  // The controls as the link sets them, found by object name (main thread). A name that
  // this window lacks, or a property the control does not have, changes nothing.
  void SetText(const std::string &control, const std::string &text) override;
  void SetColor(const std::string &control, TColor color) override;
  void SetVisible(const std::string &control, bool visible) override;
  void SetEnabled(const std::string &control, bool enabled) override;
  void SetPosition(const std::string &control, int position) override;
  void SetChecked(const std::string &control, bool checked) override;
  void SetItemIndex(const std::string &control, int index) override;

  // What the device state calls on this window (main thread).
  void ApplyDeviceModel(const TDeviceDescription &description) override;
  // The driver is refused (EndConnection).
  void btnClosePortClick() override;
  // The user's disconnect: the connect button while it reads "Disconnect", and "Close Port"
  // (EndConnection).
  void DisconnectClick();
  // The one end of a connection, whatever ends it: the user's Disconnect, a refused driver,
  // the link giving the line up or a communication error code, quitting (once), a number change
  // of the open port. The same steps in the same order every time: debugging ended on the
  // driver when the user ended the connection, and left on the page; the connect chain and
  // every link thread of the connection ended; the port closed; the window put back to "not
  // connected". The reason decides only what is shown afterwards (TSharedObjects::EndConnection).
  void EndConnection(TConnectionEnd reason);
  void HideErrorIndicators() override;
  void ShowErrorIndicators() override;
  void ResetStateDisplay() override;
  // The communication parameters dialog while it is open, else nothing.
  IWindowControls *ComParametersDialog() override;
  void SetComParametersDialog(TFormComParameters *dialog) { FormComParameters = dialog; }
  // "Comm. parameters": the dialog, shown modally.
  void btnTransferParamsClick();
  // A write the driver confirmed: after SET_ID the address field follows the driver, and so do
  // the rest of the sequence and the next requests. The new address, or nothing.
  std::optional<uint8_t> FollowWrittenSlaveAddress(const TRWmbrReg &row);

  // Connection and port list.
  bool FindPortInCombo(int port, int &index) const;
  void FillComPortCombo();
  // The same with what is present already known (at start-up, from its preparation).
  void FillComPortCombo(const std::function<bool(int)> &present);
  void btnRenewComListClick();
  bool ConfigureComPort();
  void OpenSelectedPort();
  void btnConnectComPortClick();
  void EditIDExit();
  void TimerComPortsScanTimer() {}
  // The scan thread's refresh of the port list (main thread).
  void UpdatePortCombo(const std::vector<int> &listedPorts);
  // The button reads "Connect" or "Disconnect" and does what it reads.
  bool ConnectButtonDisconnects() const { return ConnectButtonDisconnects_; }

  // Status polling and the status display.
  void TimerGetStateTimer();
  void TimerResetStateInfoTimer();
  void TimerGetStateStartTimer();
  void btn200msClick();
  void btn1000msClick();
  void btn10000msClick();
  void ClearErrorShapes();
  void ClearIoShapes();
  void btnClearErrorsClick();
  void ClearErrorsCommand();
  void lblUserProgramErrorCodeClick();
  void lblUserProgramErrorLineClick();
  // Watchdog ticks without a started status request after which the display is blanked: 3,
  // or as many as cover three poll intervals when polling is slower than the watchdog.
  int StateInfoTimeoutTicks() const;

  // Driver model.
  void cbxDeviceModelChange();
  void UpdateDeviceControls();
  void SetProgramReadingSupported(bool value) { ProgramReadingSupported = value; }
  // Rebuilds the instruction table for the current model unless a read-back runs; then the
  // rebuild waits until the read-back has ended (RunPendingInstructionTableRebuild).
  void RebuildInstructionTable();
  void RunPendingInstructionTableRebuild();

  // Program read-back ("Download" on the instruction-list page).
  void btnReadFromControllerILClick();
  // False while a read-back runs; true for an empty listing; otherwise asks whether to clear it.
  bool PrepareListingForReading();
  // Starts the read-back thread for the program chosen on the page, when the firmware can.
  void StartProgramReading();
  // What the read-back thread shows (main thread).
  void ShowReadingState(bool reading) override;
  void AppendListingLine(const std::string &line) override;
  void ShowReadProgram(const TReadProgramListing &listing) override;
  void SetProgramReadingCounter(int count) override;
  void SetPageControlEnabled(bool enabled) override;
  void ReadBackEnded() override;
  bool DebugModeOn() override { return DebugMode(); }
  bool InstructionTableRebuildPending() const { return InstructionTableRebuildPending_; }

  // Handlers of this window.
  void FormCreate();
  void FormClose();
  // Runs once, after the message loop has ended (again from the destructor when not run).
  void FormDestroy();
  void FormResize();
  void FormShow();
  void btnShowLogListClick();
  // Opens the program settings dialog, modal; it is freed when it closes.
  void btnProgSettingsClick();
  // Prints the instruction listing with its numbers.
  void btnPrinterILClick();
  // Where the printouts go: the print dialog unless a test gives another chooser.
  void SetPrinterChooser(std::unique_ptr<IPrinterChooser> chooser);
  // The ladder page's commands: its file, the compile command and its printout.
  void btnSaveLDToFileClick();
  void btnReadLDFromFileClick();
  void btnCompileLDtoILClick();
  void btnPrinterLDClick();
  void cbxLanguageChange();
  // After a language was loaded: no window takes its texts from the tables, so nothing changes.
  void UpdateLanguage();
  // The language tables the executable carries, by name without regard to case (it carries none).
  static std::optional<std::string> LanguageTable(const std::string &name);

  // The settings file: read once at start-up.
  void LoadProgramSettingsFile();
  bool FindSettingValue(const std::string &key, const std::vector<std::string> &lines, bool digitsOnly,
                        std::string &value) const;

  // Process-wide objects, created by FormCreate and freed by FormDestroy: the settings, and
  // what the link's threads share (serial port, ModBus, the six events, RequestLock,
  // ThreadLock, AppClosing, the worker-thread pointers).
  std::shared_ptr<TCommonDatas> CommonDatas;
  std::unique_ptr<TSharedObjects> Shared;
  std::unique_ptr<TReadPortThread> ReadPortThread;
  // The four model descriptions; they live as long as the window.
  std::unique_ptr<TDeviceDescriptions> DeviceDescriptions;
  // The COM-port scan, from start-up to shutdown.
  std::unique_ptr<TRenewComPortList> ComPortListThread;
  // The descriptions and the ports present, prepared beside the controls until FormCreate.
  std::unique_ptr<TStartUpPreparation> StartUp_;
  // The texts of the chosen language, from start-up to shutdown.
  std::shared_ptr<TLangStrings> LangStrings;
  TFormComParameters *FormComParameters = nullptr;

  // Main-window state touched by start-up and shutdown.
  int MaxStateRequestFailures = 3;
  int TimerGetStateTag = 0;       // index of the next status-poll row
  int TimerResetStateInfoTag = 0; // watchdog ticks since the last status request started
  int cbxDeviceModelTag = 0;      // index of the description last applied through the combo
  bool ProgramReadingSupported = false;
  bool BreakPointsUpdating = false;
  bool ILChangeTracking = false;
  // The ladder page: the diagram, its state (LDScale, LDCopy, LDPlacementAllowed ...) and
  // its controls; the pointers below are its controls.
  TLadderPage *LadderPage = nullptr;
  // The page "Motor control commands" of the ladder page, with the blocks' entry condition.
  TMotorBlocksPanel *MotorBlocks() const;

  // Controls (object names as the handlers and tests find them).
  QComboBox *cbxPortNumber = nullptr;
  QPushButton *btnRenewComList = nullptr;
  QLabel *lblComPortSelect = nullptr;
  QLabel *lblID = nullptr;
  QSpinBox *UpDownID = nullptr;
  QLineEdit *EditID = nullptr;
  QPushButton *btnConnectComPort = nullptr;
  QLabel *lblPortConnected = nullptr;
  QLabel *lblControllerVersion = nullptr;
  QPushButton *btnClosePort = nullptr;
  QComboBox *cbxDeviceModel = nullptr;
  QPushButton *btnShowLogList = nullptr;
  QPushButton *btnTransferParams = nullptr;
  QToolButton *btnProgSettings = nullptr;
  QComboBox *cbxLanguage = nullptr;
  // Left panel: inputs, outputs, run state and errors.
  TShape *shpX[8] = {};
  QLabel *lblX[8] = {};
  TShape *shpY[8] = {};
  QLabel *lblY[8] = {};
  TShape *shpRunStop = nullptr;
  QLabel *lblRunStop = nullptr;
  TShape *shpErrors = nullptr;
  QLabel *lblErrors = nullptr;
  TShape *shpError[4] = {}; // shpError1..shpError4
  QLabel *lblError[4] = {}; // lblError1..lblError4
  QLabel *lblMemoryErrorCode = nullptr;
  QLabel *lblModbusErrorCode = nullptr;
  QLabel *lblReplaceBattery = nullptr;
  QLabel *lblUserProgramErrorLine = nullptr;
  QLabel *lblUserProgramErrorCode = nullptr;
  QPushButton *btnClearErrors = nullptr;
  QPushButton *btn200ms = nullptr;
  QPushButton *btn1000ms = nullptr;
  QPushButton *btn10000ms = nullptr;
  // Status panel.
  TShape *shpState = nullptr;
  QLabel *lblCommunicationState = nullptr;
  QLabel *lblCommunicationResult = nullptr;
  QLabel *lblCommandsTransfered = nullptr;
  QLabel *lblCurrentReading = nullptr;
  QLabel *lblStateDirection = nullptr;
  QLabel *lblStatePosition = nullptr;
  QLabel *lblCurrentSpeed = nullptr;
  TShape *shpStateAccel = nullptr;
  TShape *shpStateDecel = nullptr;
  TShape *shpStateConstSpeed = nullptr;
  TShape *shpStateStop = nullptr;
  TShape *shpStateBusyMove = nullptr;
  TShape *shpStateBusyRun = nullptr;
  TShape *shpStateEnergized = nullptr;
  TShape *shpStateSupplyVoltage = nullptr;
  QLabel *lblStateSupplyVoltage = nullptr;
  TShape *shpStateInternalVoltage = nullptr;
  QLabel *lblStateInternalVoltage = nullptr;
  QTabWidget *sPageControl1 = nullptr;
  QWidget *TabSheetKOVA_Modbus_DirectControl = nullptr;
  QWidget *TabSheetQBXDravoDirectControl = nullptr; // never shown, outside the page control
  TExampleSheet *TabSheet1 = nullptr; // the example page, never shown, outside the page control
  QWidget *TabSheetLDM = nullptr;
  QTabWidget *PgControlAddLDMElements = nullptr;
  QWidget *TabSheetMainContacts = nullptr;
  QWidget *TabSheetMotorControlBlocks = nullptr;
  QToolButton *btnIncScale = nullptr;
  QLabel *Label2 = nullptr;
  QTableView *LDMGrid = nullptr;
  QWidget *TabSheetILM = nullptr;
  TMotorControlPage *MotorControlPage = nullptr;
  TILEditorPage *ILEditorPage = nullptr;
  QWidget *pnlILPToolBar = nullptr;
  QPushButton *btnReadFromControllerIL = nullptr;
  QToolButton *btnPrinterIL = nullptr;
  QPushButton *btnDebug = nullptr;
  QPushButton *btnSendToControllerIL = nullptr;
  QLabel *lblTurnToStopMode = nullptr;
  QPlainTextEdit *RichEditILP = nullptr;
  QPlainTextEdit *MemoIlNums = nullptr;
  QPlainTextEdit *MemoParamValues = nullptr;
  QWidget *pnlProgramReading = nullptr;
  QLabel *lblProgramReadingCounter = nullptr;
  QTimer *TimerGetState = nullptr;
  QTimer *TimerResetStateInfo = nullptr;
  QTimer *TimerComPortsScan = nullptr;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void closeEvent(QCloseEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void showEvent(QShowEvent *event) override;

private:
  void BuildControls();
  QWidget *BuildConnectionPanel();
  QWidget *BuildStateIndicators(QWidget *parent);
  QWidget *BuildStatusPanel();
  void EmbedMotorControlPage();
  QWidget *BuildPages();
  void BuildSheetsNeverShown(); // TabSheetQBXDravoDirectControl and TabSheet1
  QWidget *BuildLadderPage();
  void WireLadderCommands(); // the file, compile and print buttons of the ladder page
  QWidget *BuildInstructionListPage();

  // Start-up steps whose work belongs to other parts of the window and the link; each is
  // called where the start-up order puts it and does nothing until that feature is built.
  void CreateLanguageStrings();      // the language-strings object (language-table loader)
  QWidget *BuildComParametersButton(QWidget *panel);
  void StartComPortListThread();     // COM-port scan thread into ComPortListThread
  void InitLadderGrid();             // ladder grid set-up
  void CreateDebug();                // Debug, the debugger's driver side
  void CreateEntryCondition();       // EntryCondition of the motor-command blocks
  void ApplyFirstDeviceModel();      // the model of cbxDeviceModel's item 0
  void WireLinkHooks();              // the facade's and the dispatcher's needs of this window
  void HookInstructionListMemos();   // window hooks of RichEditILP, MemoIlNums, MemoParamValues
  void cbxDebugOperandTypesChange(); // debugger page
  void ShowNormalLayout();           // debugger page; enables status polling
  void EndDebugging(bool onTheDriver); // debugger page: leave debugging, first ending it on the driver
  bool DebugMode() const;            // the debugger is in debug mode
  bool DebugActive() const;          // the driver reports its debug state on
  void SetBreakPointCount(int count); // the debugger's break-point slots
  void cbxEntryContactEditingDone(); // motor-command blocks: the entry contact was chosen
  void cbxParameterStgsEditingDone(QComboBox *combo); // motor-command blocks: a parameter
  void SetConnectButtonDisconnects(bool disconnects);
  // The connection controls and the read-back's display as they are while not connected.
  void ShowNotConnected();
  void RestartStatePolling();
  void SelectModelInCombo(const std::string &name);
  // Shutdown steps of the same kind.
  void FreeEntryCondition();         // motor-command blocks
  void StopReadBack();               // ModBus.FastReading reading state off
  bool PacketReadThreadPresent() const;
  void JoinWindowThreads();          // the scan thread has ended
  void FreeDebug();
  // What closing the window does once, from FormClose or else from FormDestroy: the end of the
  // connection, the closing flag, the dispatch's shutdown, the timers, the scan and the port
  // reader thread.
  void Quit();
  void EndReadPortThread();

  std::unique_ptr<IMainThreadDispatch> Dispatch_;
  std::unique_ptr<IPrompt> Prompt_;
  std::unique_ptr<IEditorDialogs> EditorDialogs_;
  std::unique_ptr<IPrinterChooser> PrinterChooser_;
  // The device state while no ModBus exists (before start-up, after shutdown).
  std::unique_ptr<TDeviceState> DeviceState_;
  TLogRelay LogRelay_;
  // Ports there but not permitted, told into the log and onto standard error by the start-up
  // probe, the scan and the list button alike, once per device.
  TPortPermissionNotice PortPermissionNotice_;
  bool ConnectButtonDisconnects_ = false;
  bool InstructionTableRebuildPending_ = false;
  TFormLogs *FormLogs_ = nullptr;
  bool Destroyed_ = false;
  bool Quitting_ = false; // Quit has run
  std::unique_ptr<TDebuggerPage> DebuggerPage_;
  // The sheets behind TabSheetQBXDravoDirectControl and TabSheet1: windows of their own that
  // are never shown.
  std::unique_ptr<QWidget> HiddenDirectControlSheet_;
  std::unique_ptr<TExampleSheet> ExampleSheet_;
  friend class TDebuggerPage;
};
