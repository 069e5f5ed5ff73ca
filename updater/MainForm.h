#pragma once
// The update wizard TForm1: page 0 the device and its link, page 1 the image's source, page 2
// a local image file (Thr_A_Thread), page 3 the update server (Thr_B_Thread, Thr_C_Thread).
// Workers run on threads the window owns; everything they change on the window is made on the
// UI thread, and closing the window stops and joins a running worker first.
#include <QComboBox>
#include <QWidget>

#include <array>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "BootloaderUpdate.h"
#include "DeviceLibraries.h"
#include "DropDownComboBox.h"
#include "FirmwareImage.h"
#include "LinkParameters.h"
#include "OpenRefusalNotice.h"
#include "UpdateServerCheck.h"
#include "UpdateServerDownload.h"
#include "UpdateServerSettings.h"
#include "UpdaterPrompt.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTimer;

inline constexpr int ComDeviceCapacity = 32;

// What the window needs from outside: where the device libraries are, the desktop's boxes,
// how the process ends, and the clock divisor of the update's waits (1 but in tests).
struct TUpdaterEnvironment {
  std::filesystem::path LibraryFolder;
  IUpdaterPrompt *Prompt = nullptr;
  std::function<void(int)> ExitProcess;
  int ClockDivisor = 1;
  // Where the update server is (none: page 3 says so and does nothing else).
  TUpdateServerSettings UpdateServer;
  // Where a device that may not be opened is told of (OpenRefusalNotice.h); none: nowhere.
  std::ostream *Errors = nullptr;
};

class TForm1 : public QWidget {
  Q_OBJECT

public:
  explicit TForm1(const TUpdaterEnvironment &environment, QWidget *parent = nullptr);
  ~TForm1() override;

  // False when a device library was missing (the process end was asked for).
  bool Bound() const { return Bound_; }
  int CurrentPage() const;
  void *LinkHandle() const { return LinkHandle_; }
  uint32_t RequestTimeout() const { return RequestTimeout_; }
  const TLinkParameters &OpenedLink() const { return OpenedLink_; }
  bool FileUpdateDone() const { return FileUpdateDone_; }
  bool NetUpdateDone() const { return NetUpdateDone_; }
  bool HasDownloadedImage() const { return DownloadedImage != nullptr; }
  bool WorkerRunning() const { return Worker_.joinable(); }

  // Handlers, by their controls.
  void ComboBox1Change();
  void ComboBox2DropDown();
  void ComboBox4Change();
  void RadioButtonClick();
  void Button1Click();
  void Button2Click();
  void Button3Click();
  void Button4Click();
  void Button5Click();
  void Timer1Timer();
  // The lost-link report, on the UI thread: E001 and the end of the process.
  void OnLinkLost();

protected:
  void closeEvent(QCloseEvent *event) override;

private:
  class TWorkerUi;
  friend class TWorkerUi;

  void BuildDesign();
  QWidget *BuildPage0();
  QWidget *BuildPage1();
  QWidget *BuildPage2();
  QWidget *BuildPage3();
  bool BindDeviceLibraries();
  bool CheckPage0();
  void OpenLink();
  void CloseLink();
  void ShowPage(int page);
  void FailedImageCheck();
  QLabel *ProgressLabel(QLabel *&label, QProgressBar *bar);
  // Runs fn on the UI thread and waits for it, unless the window is closing.
  bool RunOnUi(std::function<void()> fn);
  enum class TWorkerKind { A, B, C };
  // Starts body on the worker thread; its end sets that kind's ended state on the UI thread.
  void StartWorker(TWorkerKind kind, std::function<void()> body);
  void WorkerEnded(TWorkerKind kind);
  void StopWorker();
  void ThrAThreadExecute(TUpdateLink link);
  TUpdateLink WorkerLink() const;

  // The internet update of page 3 (MainFormInternet.cpp): the index lookup started by Next on
  // page 1, and the download and update started by Button5.
  void StartThrBThread();
  void StartThrCThread();
  class TNetCheckUi;
  friend class TNetCheckUi;
  void ThrBThreadExecute(TUpdateLink link);
  void ThrCThreadExecute(TUpdateLink link, TNetUpdateOffer offer);
  // The IUpdateUi of a worker's page (MainFormWorkers.cpp).
  std::unique_ptr<IUpdateUi> WorkerUi(TUpdateWorker worker);

  TUpdaterEnvironment Env_;
  TDeviceLibraries Libraries_;
  bool Bound_ = false;
  std::unique_ptr<TOpenRefusalNotice> OpenRefusals_; // with Env_.Errors only

  // Controls.
  QStackedWidget *Notebook1 = nullptr;
  QLabel *Label1 = nullptr;
  QPushButton *Button1 = nullptr, *Button2 = nullptr;
  QComboBox *ComboBox1 = nullptr;
  TDropDownComboBox *ComboBox2 = nullptr;
  QComboBox *ComboBox3 = nullptr, *ComboBox4 = nullptr, *ComboBox5 = nullptr, *ComboBox6 = nullptr;
  QRadioButton *RadioButton1 = nullptr, *RadioButton2 = nullptr, *RadioButton3 = nullptr, *RadioButton4 = nullptr;
  QLineEdit *Edit1 = nullptr;
  QPushButton *Button3 = nullptr, *Button4 = nullptr, *Button5 = nullptr;
  QGroupBox *GroupBox1 = nullptr;
  QLabel *Label4 = nullptr, *Label5 = nullptr, *Label6 = nullptr, *Label7 = nullptr;
  QLabel *Label10 = nullptr, *Label11 = nullptr;
  QProgressBar *ProgressBar1 = nullptr, *ProgressBar2 = nullptr;
  QTimer *Timer1 = nullptr;

  // State of the window.
  void *LinkHandle_ = nullptr;
  uint32_t RequestTimeout_ = 2000;
  TLinkParameters OpenedLink_;
  std::array<TComDeviceList, ComDeviceCapacity> ComDevices{};
  int ComDeviceCount_ = 0;
  std::unique_ptr<TImageFile> ImageFile;
  FirmwareHeader ImageHeader;
  bool FileUpdateDone_ = false;
  QLabel *FileProgressLabel = nullptr;
  QLabel *NetProgressLabel = nullptr;
  bool NetUpdateDone_ = false;
  // What the last successful check found, for the download worker.
  std::string DownloadLink;
  std::string DownloadCrc;
  TNetDeviceVersions NetDeviceVersions;
  std::unique_ptr<TDownloadedImage> DownloadedImage;

  // The worker: at most one runs; its end is learnt on the UI thread.
  std::thread Worker_;
  bool ThrAEnded_ = true;
  bool ThrBEnded_ = true;
  bool ThrCEnded_ = true;
  std::unique_ptr<TUpdateClock> WorkerClock_;
  std::mutex UiLock_;
  std::condition_variable UiDone_;
  bool Closing_ = false;
};
