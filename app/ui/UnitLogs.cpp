#include "UnitLogs.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QVBoxLayout>
#include <system_error>

#include "CompilationLDMtoIL.h"
#include "MainThreadDispatch.h"
#include "PortNames.h"
#include "UnitCommonDatas.h"
#include "WholeFileWrite.h"

namespace fs = std::filesystem;

namespace {

// Every line of the log is written in black on white.
const QColor LogTextColor(0, 0, 0);
const QColor LogBackColor(255, 255, 255);

// Fixed formats, so that the file names never carry a '/' of some locale's date.
const QString LogDateFormat = QStringLiteral("dd.MM.yyyy");
const QString LogTimeFormat = QStringLiteral("HH:mm:ss");

// Received text is one character per byte; everything else is our own UTF-8 text. A text
// that ends in a line end (frames end in CR LF) is one line, not a line and an empty one.
QString ToLogText(TLogKind kind, const std::string &text) {
  size_t length = text.size();
  while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n')) --length;
  const bool raw = kind == TLogKind::Received || kind == TLogKind::Text;
  QString result = raw ? QString::fromLatin1(text.data(), static_cast<qsizetype>(length))
                       : QString::fromUtf8(text.data(), static_cast<qsizetype>(length));
  result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  result.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return result;
}

} // namespace

TFormLogs::TFormLogs(std::shared_ptr<const TCommonDatas> common, IMainThreadDispatch &dispatch,
                     QWidget *mainWindow)
    : CommonHolder_(std::move(common)), Common_(*CommonHolder_), Dispatch_(dispatch), MainWindow_(mainWindow),
      Clock_([] { return QDateTime::currentDateTime(); }), Alive_(std::make_shared<bool>(true)) {
  BuildControls();
  FormCreate();
}

TFormLogs::~TFormLogs() { *Alive_ = false; }

void TFormLogs::BuildControls() {
  setObjectName(QStringLiteral("FormLogs"));
  setWindowTitle(QStringLiteral("Data transition logs"));
  resize(535, 384);
  QFont font(QStringLiteral("Tahoma"));
  font.setPixelSize(11);
  setFont(font);
  QPalette windowPalette = palette();
  windowPalette.setColor(QPalette::Window, LogBackColor);
  setPalette(windowPalette);
  setAutoFillBackground(true);

  richeditLog = new QPlainTextEdit(this);
  richeditLog->setObjectName(QStringLiteral("richeditLog"));
  richeditLog->setReadOnly(true);
  richeditLog->setAccessibleName(QStringLiteral("Communication log"));
  // A line wider than the window (a long frame, the word about a port that may not be opened)
  // goes on below, so that every line reads whole without scrolling sideways.
  richeditLog->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  richeditLog->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  richeditLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QPalette logPalette = richeditLog->palette();
  logPalette.setColor(QPalette::Text, LogTextColor);
  logPalette.setColor(QPalette::Base, LogBackColor);
  richeditLog->setPalette(logPalette);

  btnClear = new QPushButton(QStringLiteral("Clear"), this);
  btnClear->setObjectName(QStringLiteral("btnClear"));
  btnSave = new QPushButton(QStringLiteral("Save to file"), this);
  btnSave->setObjectName(QStringLiteral("btnSave"));

  ErrMsgPanel = new QLabel(QStringLiteral("Can not create folder \"logs\""), this);
  ErrMsgPanel->setObjectName(QStringLiteral("ErrMsgPanel"));
  ErrMsgPanel->setStyleSheet(QStringLiteral("color: rgb(255, 0, 0); font-weight: bold;"));
  ErrMsgPanel->setWordWrap(true);
  ErrMsgPanel->hide();

  auto *top = new QHBoxLayout;
  top->addStretch(1);
  top->addWidget(ErrMsgPanel);
  auto *bottom = new QHBoxLayout;
  bottom->addWidget(btnClear);
  bottom->addStretch(1);
  bottom->addWidget(btnSave);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(richeditLog, 1);
  layout->addLayout(bottom);

  connect(btnClear, &QPushButton::clicked, this, [this] { btnClearClick(); });
  connect(btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(btnSave); });
}

void TFormLogs::FormCreate() {
  SendText.clear();
  LogSavingEnabled_ = Common_.SaveLog;
}

void TFormLogs::FormClose() { hide(); }

void TFormLogs::closeEvent(QCloseEvent *event) {
  // The window is only hidden; it keeps collecting lines.
  FormClose();
  event->ignore();
}

void TFormLogs::showEvent(QShowEvent *event) {
  if (MainWindow_) {
    const QRect main = MainWindow_->frameGeometry();
    move(main.center() - rect().center());
  }
  QWidget::showEvent(event);
}

void TFormLogs::AddLine(TLogKind kind, const std::string &text) {
  std::lock_guard lock(PendingLock_);
  // Stored and posted under one lock, so the requests run in the order their texts were stored.
  Pending_.push_back({kind, ToLogText(kind, text)});
  Dispatch_.Post([this, alive = Alive_] {
    if (*alive) HandleNextRequest();
  });
}

void TFormLogs::HandleNextRequest() {
  TLogRequest request;
  {
    std::lock_guard lock(PendingLock_);
    if (Pending_.empty()) return;
    request = std::move(Pending_.front());
    Pending_.pop_front();
  }
  if (request.Kind == TLogKind::Plain) {
    AppendPlainLine(request.Text);
    return;
  }
  const int kind = static_cast<int>(request.Kind);
  if (kind == LogKindSent) {
    SendText = request.Text;
  } else {
    LogText = request.Text;
  }
  AddLogLine(kind);
}

void TFormLogs::AddLogLine(int kind) {
  if (LineCount_ > Common_.LinesToLog && LogSavingEnabled_) btnSaveClick(nullptr);
  QString line;
  switch (kind) {
  case LogKindSent: line = QStringLiteral(" Send: ") + SendText; break;
  case LogKindReceived: line = QStringLiteral(" Recv: ") + LogText; break;
  case LogKindError: line = QStringLiteral("Error: ") + LogText; break;
  case LogKindText: line = DateTimeText() + QStringLiteral("Str: ") + LogText; break;
  case LogKindTimed: line = DateTimeText() + LogText; break;
  default: return;
  }
  AppendLine(line);
  richeditLog->verticalScrollBar()->setValue(richeditLog->verticalScrollBar()->maximum());
}

void TFormLogs::AppendPlainLine(const QString &text) { AppendLine(text); }

QString TFormLogs::DateTimeText() const {
  const QDateTime now = Clock_();
  return now.toString(LogDateFormat) + QLatin1Char(' ') + now.toString(LogTimeFormat);
}

void TFormLogs::AppendLine(const QString &line) {
  QTextCharFormat format;
  format.setForeground(LogTextColor);
  QTextCursor cursor(richeditLog->document());
  cursor.movePosition(QTextCursor::End);
  if (LineCount_ > 0) cursor.insertBlock();
  cursor.insertText(line, format);
  LineCount_ += 1 + static_cast<int>(line.count(QLatin1Char('\n')));
}

void TFormLogs::ClearLines() {
  richeditLog->clear();
  LineCount_ = 0;
}

QStringList TFormLogs::Lines() const {
  if (LineCount_ == 0) return {};
  return richeditLog->document()->toPlainText().split(QLatin1Char('\n'));
}

void TFormLogs::btnClearClick() { ClearLines(); }

fs::path TFormLogs::LogsFolder() const {
  // Without a configured path the logs go beside the settings file, never to the root. The
  // compiler's debug log uses the same rule.
  return CompilationLogFolder(Common_.LogPath, AppConfigFolder());
}

fs::path TFormLogs::FreeFilePath(const fs::path &folder) const {
  const QDateTime now = Clock_();
  QString name = now.toString(LogDateFormat) + QLatin1Char(' ') + now.toString(LogTimeFormat);
  name.replace(QLatin1Char('.'), QLatin1Char('-'));
  name.replace(QLatin1Char(':'), QLatin1Char('-'));
  const std::string stem = name.toStdString();
  // Two saves within one second must not overwrite each other.
  fs::path path = folder / (stem + ".txt");
  std::error_code ec;
  for (int n = 2; fs::exists(path, ec); ++n) path = folder / (stem + " (" + std::to_string(n) + ").txt");
  return path;
}

void TFormLogs::btnSaveClick(QObject *sender) {
  const fs::path folder = LogsFolder();
  std::error_code ec;
  fs::create_directories(folder, ec);
  std::error_code folderError;
  if (!fs::is_directory(folder, folderError)) {
    LogSavingEnabled_ = false;
    const std::string reason = ec ? ec.message() : std::make_error_code(std::errc::not_a_directory).message();
    ErrMsgPanel->setText(QStringLiteral("Can not create folder \"logs\": ") + QString::fromStdString(folder.string()) +
                         QStringLiteral(": ") + QString::fromStdString(reason));
    ErrMsgPanel->setVisible(true);
    return;
  }
  const fs::path path = FreeFilePath(folder);
  const QString pathText = QString::fromStdString(path.string());
  std::string bytes;
  for (const QString &line : Lines()) {
    bytes += line.toStdString();
    bytes += '\n';
  }
  const std::string reason = WriteWholeFile(path, bytes);
  if (!reason.empty()) {
    AppendLine(QStringLiteral("Error saving log to file: ") + pathText + QStringLiteral(": ") +
               QString::fromStdString(reason));
    // A failed automatic save would otherwise be retried, and fail again, at every line.
    if (!sender) LogSavingEnabled_ = false;
    return;
  }
  if (!sender) ClearLines();
  AppendLine(QStringLiteral("Transferring log is saved to file: ") + pathText);
}
