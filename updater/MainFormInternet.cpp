// TForm1 page 3: the update from the update server. The index lookup (Thr_B_Thread) starts when
// page 3 is shown; Button5 starts the download and update (Thr_C_Thread), which runs
// TBootloaderUpdate::AskToStart, Begin, its download and checks, then RunDownloaded.
#include "MainForm.h"

#include <QLabel>
#include <QPushButton>

// INetCheckUi for page 3: each call is made on the UI thread, and the worker waits for it
// (until a box is dismissed).
class TForm1::TNetCheckUi : public INetCheckUi {
public:
  explicit TNetCheckUi(TForm1 &form) : Form_(form) {}

  void SetCurrentVersion(const std::string &text) override {
    Form_.RunOnUi([&] { Form_.Label10->setText(QString::fromStdString(text)); });
  }
  void SetOfferedVersion(const std::string &text) override {
    Form_.RunOnUi([&] { Form_.Label11->setText(QString::fromStdString(text)); });
  }
  void ShowError(const std::string &caption, const std::string &text) override { Box(caption, text, TBoxIcon::Error); }
  void ShowWarning(const std::string &caption, const std::string &text) override {
    Box(caption, text, TBoxIcon::Warning);
  }
  void Offer(const TNetUpdateOffer &offer) override {
    Form_.RunOnUi([&] {
      Form_.DownloadLink = offer.DownloadLink;
      Form_.DownloadCrc = offer.DownloadCrc;
      Form_.NetDeviceVersions = offer.Device;
      Form_.Button5->setEnabled(true);
    });
  }

private:
  void Box(const std::string &caption, const std::string &text, TBoxIcon icon) {
    Form_.RunOnUi([&] {
      Form_.Env_.Prompt->Message(&Form_, QString::fromStdString(caption), QString::fromStdString(text), icon);
    });
  }

  TForm1 &Form_;
};

void TForm1::StartThrBThread() {
  const TUpdateLink link = WorkerLink();
  StartWorker(TWorkerKind::B, [this, link] { ThrBThreadExecute(link); });
}

void TForm1::ThrBThreadExecute(TUpdateLink link) {
  TNetCheckUi ui(*this);
  RunNetCheck(link, Env_.UpdateServer, *WorkerClock_, ui);
}

void TForm1::StartThrCThread() {
  const TUpdateLink link = WorkerLink();
  const TNetUpdateOffer offer{DownloadLink, DownloadCrc, NetDeviceVersions};
  StartWorker(TWorkerKind::C, [this, link, offer] { ThrCThreadExecute(link, offer); });
}

// DownloadedImage is the worker's while it runs: the window does not touch it meanwhile.
void TForm1::ThrCThreadExecute(TUpdateLink link, TNetUpdateOffer offer) {
  const std::unique_ptr<IUpdateUi> ui = WorkerUi(TUpdateWorker::Download);
  TBootloaderUpdate update(TUpdateWorker::Download, link, *WorkerClock_, *ui);
  const TUpdateServerClient client = MakeUpdateServerClient(Env_.UpdateServer, *WorkerClock_);
  RunNetUpdate(update, *ui, *WorkerClock_, client, offer, DownloadedImage);
}

void TForm1::Button5Click() {
  ProgressLabel(NetProgressLabel, ProgressBar2);
  StartThrCThread();
}
