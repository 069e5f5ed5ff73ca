#pragma once
// The example sheet of the main window (TabSheet1, "Пример работы"):
// six buttons that write a holding register of the driver directly and two pairs of values
// into the rows "SET_D256/257" and "SET_D258/259". The sheet is never shown: it is no page of
// the page control and belongs to no window.
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

class IDirectCommandSink;
class IPrompt;
class QPushButton;
struct TDeviceDescription;

class TExampleSheet final : public QWidget {
  Q_OBJECT

public:
  // The register and the values "Homing" and "STOP" write into it.
  static constexpr uint16_t CommandRegister = 0x4000;
  static constexpr int32_t HomingValue = 4;
  static constexpr int32_t StopValue = 5;

  // prompt must outlive the sheet.
  explicit TExampleSheet(IPrompt &prompt, QWidget *parent = nullptr);

  void SetDeviceSource(std::function<std::shared_ptr<const TDeviceDescription>()> source);
  void SetCommandSink(IDirectCommandSink *sink);

  void btnTest0Click();    // "Homing"
  void btnTestStopClick(); // "STOP"
  void btnTest1Click();    // "low=300"
  void btnTest2Click();    // "low=100"
  void btnTest3Click();    // "high=1000"
  void btnTest4Click();    // "high=500"

  QPushButton *btnTest0 = nullptr;
  QPushButton *btnTest1 = nullptr;
  QPushButton *btnTest2 = nullptr;
  QPushButton *btnTest3 = nullptr;
  QPushButton *btnTest4 = nullptr;
  QPushButton *btnTestStop = nullptr;

private:
  void WriteCommandRegister(int32_t value);
  void WriteRow(std::string_view row, int32_t value);

  IPrompt &Prompt_;
  std::function<std::shared_ptr<const TDeviceDescription>()> DeviceSource_;
  IDirectCommandSink *Sink_ = nullptr;
};
