#pragma once
// The communication log window: lines of what was sent and received, errors and raw text,
// kept for the whole run, saved into the "logs" folder on request and, when the settings ask
// for it, automatically each time it grows past LinesToLog lines.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>

#include "LinkInterfaces.h"

class IMainThreadDispatch;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class TCommonDatas;

// The log request message: the line kinds it carries.
inline constexpr int LogKindSent = 0;
inline constexpr int LogKindReceived = 1;
inline constexpr int LogKindError = 2;
inline constexpr int LogKindText = 3;
inline constexpr int LogKindTimed = 4;

class TFormLogs : public QWidget, public ILogSink {
  Q_OBJECT

public:
  // mainWindow: the window the log is placed over when shown; it is not the owner.
  TFormLogs(std::shared_ptr<const TCommonDatas> common, IMainThreadDispatch &dispatch,
            QWidget *mainWindow = nullptr);
  ~TFormLogs() override;

  // Any thread: the text is stored with its request at once, and the request is posted to
  // the main thread, which shows the line when it gets to it.
  void AddLine(TLogKind kind, const std::string &text) override;

  // Handlers.
  void FormCreate();
  void FormClose();
  void btnClearClick();
  // sender: the button, or nothing for the automatic save.
  void btnSaveClick(QObject *sender);
  // The log request of the given kind, with the text stored for it (main thread).
  void AddLogLine(int kind);
  // A line appended as it stands: no prefix, no time, no automatic save (main thread).
  void AppendPlainLine(const QString &text);

  // The lines of the log as shown, the first line first.
  QStringList Lines() const;
  int LineCount() const { return LineCount_; }
  bool LogSavingEnabled() const { return LogSavingEnabled_; }
  // The folder the log is saved into: <LogPath>/logs, or beside the settings file.
  std::filesystem::path LogsFolder() const;
  // The current date and time used for timed lines and file names.
  void SetClock(std::function<QDateTime()> clock) { Clock_ = std::move(clock); }

  // Text of the next sent line, and of the next line of the other kinds.
  QString SendText;
  QString LogText;

protected:
  void closeEvent(QCloseEvent *event) override;
  void showEvent(QShowEvent *event) override;

private:
  struct TLogRequest {
    TLogKind Kind;
    QString Text;
  };

  void BuildControls();
  void HandleNextRequest();
  void AppendLine(const QString &line);
  void ClearLines();
  QString DateTimeText() const;
  std::filesystem::path FreeFilePath(const std::filesystem::path &folder) const;

  std::shared_ptr<const TCommonDatas> CommonHolder_;
  const TCommonDatas &Common_;
  IMainThreadDispatch &Dispatch_;
  QWidget *MainWindow_;
  std::function<QDateTime()> Clock_;
  bool LogSavingEnabled_ = true;
  int LineCount_ = 0;

  std::mutex PendingLock_;
  std::deque<TLogRequest> Pending_;
  // Cleared when the window goes, so that requests still queued for it are dropped.
  std::shared_ptr<bool> Alive_;

  QPlainTextEdit *richeditLog = nullptr;
  QPushButton *btnClear = nullptr;
  QPushButton *btnSave = nullptr;
  QLabel *ErrMsgPanel = nullptr;
};
