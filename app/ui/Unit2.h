#pragma once
// The main window: start-up and shutdown of the application, the process-wide objects that the
// link and the windows share (settings, serial port, events, locks, the closing flag), and the
// controls of the connection and status panels and of the pages.
#include <QMainWindow>
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "LadderGrid.h"
#include "LinkInterfaces.h"
#include "WindowNotifications.h"

class IMainThreadDispatch;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class QTimer;
class QToolButton;
class QWidget;
class TCommonDatas;
class TDeviceDescriptions;
class TReadPortThread;
struct TSharedObjects;
class TFormLogs;
class TShape;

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

class TFormMain : public QMainWindow, public IWindowNotifications, public IWindowControls {
  Q_OBJECT

public:
  // prompt: the message boxes; a Qt message box over this window when none is given.
  explicit TFormMain(std::unique_ptr<IPrompt> prompt = nullptr, QWidget *parent = nullptr);
  ~TFormMain() override;

  // The log window, created by the main block after this window.
  void SetFormLogs(TFormLogs *formLogs);
  TFormLogs *FormLogs() const { return FormLogs_; }
  IMainThreadDispatch &Dispatch() { return *Dispatch_; }
  IPrompt &Prompt() { return *Prompt_; }
  ILogSink &LogSink() { return LogRelay_; }

  // What the link shows on this window (main thread).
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

  // Handlers of this window.
  void FormCreate();
  void FormClose();
  // Runs once, after the message loop has ended (again from the destructor when not run).
  void FormDestroy();
  void FormResize();
  void FormShow();
  void btnShowLogListClick();
  void cbxLanguageChange();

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

  // Main-window state touched by start-up and shutdown.
  int MaxStateRequestFailures = 3;
  bool LDPlacementAllowed = true;
  bool ILChangeTracking = false;
  TLDMLayers LDCopyBuffer;
  int LDScale = 0;
  int LDColWidth = 90;
  int LDMaxColWidth = 200;
  int LDWideColumnCount = 13;
  static constexpr int MinLadderColumns = 4;

  // Controls (object names as the handlers and tests find them).
  QComboBox *cbxPortNumber = nullptr;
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
  QComboBox *cbxLanguage = nullptr;
  TShape *shpState = nullptr;
  QLabel *lblCommunicationState = nullptr;
  QLabel *lblCommunicationResult = nullptr;
  QLabel *lblCommandsTransfered = nullptr;
  QTabWidget *sPageControl1 = nullptr;
  QWidget *TabSheetKOVA_Modbus_DirectControl = nullptr;
  QWidget *TabSheetQBXDravoDirectControl = nullptr;
  QWidget *TabSheet1 = nullptr;
  QWidget *TabSheetLDM = nullptr;
  QTabWidget *PgControlAddLDMElements = nullptr;
  QWidget *TabSheetMainContacts = nullptr;
  QWidget *TabSheetMotorControlBlocks = nullptr;
  QToolButton *btnIncScale = nullptr;
  QLabel *Label2 = nullptr;
  QTableWidget *LDMGrid = nullptr;
  QWidget *TabSheetILM = nullptr;
  QWidget *pnlILPToolBar = nullptr;
  QPlainTextEdit *RichEditILP = nullptr;
  QPlainTextEdit *MemoIlNums = nullptr;
  QPlainTextEdit *MemoParamValues = nullptr;
  QWidget *pnlProgramReading = nullptr;
  QLabel *lblProgramReadingCounter = nullptr;
  QTimer *TimerGetState = nullptr;
  QTimer *TimerResetStateInfo = nullptr;

protected:
  void closeEvent(QCloseEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void showEvent(QShowEvent *event) override;

private:
  void BuildControls();
  QWidget *BuildConnectionPanel();
  QWidget *BuildStatusPanel();
  QWidget *BuildPages();
  QWidget *BuildLadderPage();
  QWidget *BuildInstructionListPage();

  // Start-up steps whose work belongs to other parts of the window and the link; each is
  // called where the start-up order puts it and does nothing until that feature is built.
  void CreateLanguageStrings();      // the language-strings object (language-table loader)
  void FillComPortCombo();           // COM-port list
  void StartComPortListThread();     // COM-port scan thread into ComPortListThread
  void InitLadderGrid();             // ladder grid set-up
  void CreateDebug();                // Debug, the debugger's driver side
  void CreateEntryCondition();       // EntryCondition of the motor-command blocks
  void ApplyDeviceModel();           // apply the description selected in cbxDeviceModel
  void sliderSettingsGoUntilChange(); // direct-control page
  void HookInstructionListMemos();   // window hooks of RichEditILP, MemoIlNums, MemoParamValues
  void cbxDebugOperandTypesChange(); // debugger page
  void ShowNormalLayout();           // debugger page; enables status polling
  void TimerGetStateTimer();         // status polling
  void TimerResetStateInfoTimer();   // link watchdog
  void TimerGetStateStartTimer();    // the poll timer was switched on
  void btnEndDebugClick();           // debugger page: end debugging
  // Shutdown steps of the same kind.
  void FreeEntryCondition();         // motor-command blocks
  void StopReadBack();               // ModBus.FastReading reading state off
  void TerminatePacketReadThread();  // program read-back, under ThreadLock
  void StopDebugReadThread();        // debug polling, under ThreadLock
  void TerminateComPortListThread(); // COM-port scan, under ThreadLock
  bool PacketReadThreadPresent() const;
  void JoinWindowThreads();          // the scan, read-back and debug threads have ended
  void FreeDebug();
  // Shutdown of the link's threads, in their order.
  void TerminateClosingThreads();
  void TerminateLinkThreads();
  void EndReadPortThread();

  std::unique_ptr<IMainThreadDispatch> Dispatch_;
  std::unique_ptr<IPrompt> Prompt_;
  TLogRelay LogRelay_;
  TFormLogs *FormLogs_ = nullptr;
  bool Destroyed_ = false;
};
