// TForm1's workers: the bridge that hands every change of a worker to the UI thread, starting,
// ending and stopping a worker, and the progress labels.
#include "MainForm.h"

#include <QFont>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <sys/resource.h>
#include <unistd.h>

// IUpdateUi for the page of one worker: each call is made on the UI thread, and the worker
// waits for it (for the answer to a question, until an error box is dismissed).
class TForm1::TWorkerUi : public IUpdateUi {
public:
  TWorkerUi(TForm1 &form, TUpdateWorker worker) : Form_(form), Worker_(worker) {}

  // If RunOnUi gives up because the window is closing, yes keeps its false, so a closing window
  // answers No.
  bool Ask(TUpdateQuestion question) override {
    bool yes = false;
    Form_.RunOnUi([&] {
      if (question == TUpdateQuestion::Start)
        yes = Form_.Env_.Prompt->Question(&Form_, QuestionStartCaption, QuestionStartText, TBoxIcon::Warning);
      else
        yes = Form_.Env_.Prompt->Question(&Form_, QuestionVersionCaption, QuestionVersionText, TBoxIcon::Question);
    });
    return yes;
  }
  // Locks the wizard's navigation and this page's start buttons for the run. It clears the page's
  // done flag so that only a new UpdateDone sets it.
  void BeginUpdate() override {
    Form_.RunOnUi([this] {
      const bool file = Worker_ == TUpdateWorker::LocalFile;
      for (QPushButton *b : {Form_.Button1, Form_.Button2}) b->setEnabled(false);
      if (file) {
        Form_.Button3->setEnabled(false);
        Form_.Button4->setEnabled(false);
        Form_.FileUpdateDone_ = false;
      } else {
        Form_.Button5->setEnabled(false);
        Form_.NetUpdateDone_ = false;
      }
      Form_.Timer1->start();
      Bar()->setValue(0);
    });
  }
  void SetCaption(const std::string &caption) override {
    Form_.RunOnUi([&] {
      // The label is null until ProgressLabel has made it for this page.
      if (QLabel *label = Label()) label->setText(QString::fromStdString(caption));
    });
  }
  void SetProgressRange(int minimum, int maximum) override {
    Form_.RunOnUi([&] { Bar()->setRange(minimum, maximum); });
  }
  void SetProgress(int position) override {
    Form_.RunOnUi([&] { Bar()->setValue(position); });
  }
  void StepProgress() override {
    // The value is read and written in one UI-thread call, so steps from one worker cannot
    // interleave with another change of the bar.
    Form_.RunOnUi([&] { Bar()->setValue(Bar()->value() + 1); });
  }
  void ShowError(const std::string &caption, const std::string &text) override {
    Form_.RunOnUi([&] {
      Form_.Env_.Prompt->Message(&Form_, QString::fromStdString(caption), QString::fromStdString(text), TBoxIcon::Error);
    });
  }
  void UpdateDone() override {
    Form_.RunOnUi([this] {
      if (Worker_ == TUpdateWorker::LocalFile)
        Form_.FileUpdateDone_ = true;
      else
        Form_.NetUpdateDone_ = true;
    });
  }

private:
  // LocalFile uses page 2's bar and label; every other worker uses page 3's.
  QProgressBar *Bar() const { return Worker_ == TUpdateWorker::LocalFile ? Form_.ProgressBar1 : Form_.ProgressBar2; }
  QLabel *Label() const { return Worker_ == TUpdateWorker::LocalFile ? Form_.FileProgressLabel : Form_.NetProgressLabel; }

  TForm1 &Form_;
  TUpdateWorker Worker_;
};

std::unique_ptr<IUpdateUi> TForm1::WorkerUi(TUpdateWorker worker) { return std::make_unique<TWorkerUi>(*this, worker); }

// On the UI thread fn runs at once, because waiting for a queued call there would block forever.
// Otherwise fn is queued to the UI thread and this call blocks until fn has run or StopWorker sets
// Closing_. It returns false in the second case.
bool TForm1::RunOnUi(std::function<void()> fn) {
  if (QThread::currentThread() == thread()) {
    fn();
    return true;
  }
  // The flag is shared so that it is still valid if the queued call runs after this call has
  // returned.
  auto done = std::make_shared<bool>(false);
  {
    std::lock_guard lock(UiLock_);
    if (Closing_) return false;
  }
  QMetaObject::invokeMethod(
      this,
      [this, fn, done] {
        {
          std::lock_guard lock(UiLock_);
          // A call queued before closing began is skipped. Its waiter may already have returned,
          // and fn may refer to that waiter's locals.
          if (Closing_) return;
        }
        fn();
        // done is set under the lock, so the waiter cannot test the predicate between the write
        // and the notify and miss the wake-up.
        std::lock_guard lock(UiLock_);
        *done = true;
        UiDone_.notify_all();
      },
      Qt::QueuedConnection);
  std::unique_lock lock(UiLock_);
  UiDone_.wait(lock, [&] { return *done || Closing_; });
  return *done;
}

void TForm1::StartWorker(TWorkerKind kind, std::function<void()> body) {
  // Worker_ stays joinable until WorkerEnded joins it. A finished worker whose end has not yet
  // been handled therefore still blocks a new start.
  if (Worker_.joinable()) return; // at most one worker at a time
  (kind == TWorkerKind::A ? ThrAEnded_ : kind == TWorkerKind::B ? ThrBEnded_ : ThrCEnded_) = false;
  // Each run gets a new clock, so a clock stopped by StopWorker is never reused.
  WorkerClock_ = std::make_unique<TUpdateClock>(Env_.ClockDivisor);
  Worker_ = std::thread([this, kind, body = std::move(body)] {
    // The highest priority this user may give a thread; without the right to raise it the
    // worker keeps the normal one.
    [[maybe_unused]] const int raised = ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), -20);
    body();
    // The join is left to the UI thread. The thread may not join itself, and by the time the
    // queued call runs the body has returned.
    QMetaObject::invokeMethod(this, [this, kind] { WorkerEnded(kind); }, Qt::QueuedConnection);
  });
}

void TForm1::WorkerEnded(TWorkerKind kind) {
  if (Worker_.joinable()) Worker_.join();
  (kind == TWorkerKind::A ? ThrAEnded_ : kind == TWorkerKind::B ? ThrBEnded_ : ThrCEnded_) = true;
}

// Closing_ is set before the notify so that a waiting RunOnUi sees it and returns false. Stopping
// the clock then ends the worker's waits, and the join can finish.
void TForm1::StopWorker() {
  if (!Worker_.joinable()) return;
  {
    std::lock_guard lock(UiLock_);
    Closing_ = true;
  }
  UiDone_.notify_all();
  if (WorkerClock_) WorkerClock_->Stop();
  Worker_.join();
}

TUpdateLink TForm1::WorkerLink() const {
  TUpdateLink link;
  link.Tarvolink = &Libraries_.Tarvolink;
  link.Handle = LinkHandle_;
  // With RadioButton1 the slave address is 1. Otherwise it is ComboBox3's index; for example,
  // index 5 gives slave 5.
  link.Slave = RadioButton1->isChecked() ? 1 : static_cast<uint8_t>(ComboBox3->currentIndex());
  link.RequestTimeout = RequestTimeout_;
  return link;
}

// The label is made once as a child of the bar and laid over it. Later calls only clear it. Its
// point size is a third of the bar's height, at least 1; a 24-pixel bar gives 8.
QLabel *TForm1::ProgressLabel(QLabel *&label, QProgressBar *bar) {
  if (label) {
    label->clear();
    return label;
  }
  label = new QLabel(bar);
  label->setObjectName(bar == ProgressBar1 ? "FileProgressLabel" : "NetProgressLabel");
  label->setAttribute(Qt::WA_TranslucentBackground);
  label->setAlignment(Qt::AlignCenter);
  QFont font = label->font();
  font.setBold(true);
  font.setPointSize(std::max(1, bar->height() / 3));
  label->setFont(font);
  label->setStyleSheet("color: red; background: transparent;");
  auto *fill = new QVBoxLayout(bar);
  fill->setContentsMargins(0, 0, 0, 0);
  fill->addWidget(label);
  label->show();
  return label;
}

// ---- Page 2: the local file ------------------------------------------------------------------

void TForm1::Button4Click() {
  ProgressLabel(FileProgressLabel, ProgressBar1);
  // The label is prepared even when no file is chosen, but no worker starts without one.
  if (!ImageFile) return;
  const TUpdateLink link = WorkerLink();
  StartWorker(TWorkerKind::A, [this, link] { ThrAThreadExecute(link); });
}

void TForm1::ThrAThreadExecute(TUpdateLink link) {
  TWorkerUi ui(*this, TUpdateWorker::LocalFile);
  TBootloaderUpdate update(TUpdateWorker::LocalFile, link, *WorkerClock_, ui);
  // ImageFile is read on the worker thread; the window must not replace it while this runs.
  update.RunLocalFile(*ImageFile);
}
