#pragma once
// What the read-back (and debugger) tests against the simulated driver share: the link wired as
// the main window wires it (the real reply dispatch into the device state and the read-back's
// hooks), a recorder of the read-back's window side, the upload of a program through the real
// upload rows, and the listing a program must read back as.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "LinkTestSupport.h"
#include "NullWindows.h"
#include "UnitModbus.h"
#include "UnitModbusState.h"
#include "UnitPacketReading.h"
#include "UnitProgramUpload.h"

// The listing as the page would hold it, and every call in order.
class TReadBackRecorder final : public IReadBackView {
public:
  void ShowReadingState(bool reading) override { Add(std::string("reading=") + (reading ? "on" : "off")); }
  void AppendListingLine(const std::string &line) override {
    std::lock_guard lock(Lock_);
    Listing_.push_back(line);
    Calls_.push_back("line=" + line);
  }
  void ShowReadProgram(const TReadProgramListing &listing) override {
    std::lock_guard lock(Lock_);
    Listing_.insert(Listing_.end(), listing.Listing.begin(), listing.Listing.end());
    Shown_ = listing;
    Calls_.push_back("ShowReadProgram");
  }
  void SetProgramReadingCounter(int count) override {
    std::lock_guard lock(Lock_);
    Counter_ = count;
  }
  void SetPageControlEnabled(bool enabled) override { Add(std::string("sPageControl1=") + (enabled ? "on" : "off")); }
  void ReadBackEnded() override {
    Add("ended");
    Ended.Set();
  }
  bool DebugModeOn() override { return DebugMode; }

  std::vector<std::string> Listing() const {
    std::lock_guard lock(Lock_);
    return Listing_;
  }
  std::vector<std::string> Calls() const {
    std::lock_guard lock(Lock_);
    return Calls_;
  }
  int Counter() const {
    std::lock_guard lock(Lock_);
    return Counter_;
  }
  TReadProgramListing Shown() const {
    std::lock_guard lock(Lock_);
    return Shown_;
  }
  void Clear() {
    std::lock_guard lock(Lock_);
    Listing_.clear();
    Calls_.clear();
    Counter_ = 0;
    Ended.Reset();
  }

  TEvent Ended;
  bool DebugMode = false;

private:
  void Add(std::string call) {
    std::lock_guard lock(Lock_);
    Calls_.push_back(std::move(call));
  }
  mutable std::mutex Lock_;
  std::vector<std::string> Listing_;
  std::vector<std::string> Calls_;
  TReadProgramListing Shown_;
  int Counter_ = 0;
};

class ReadBackFixture : public FacadeFixture {
protected:
  void SetUp() override {
    FacadeFixture::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(LoadModelImage(Sim, "KOVA-Tovi ver.2"));
    // The read-back and the debugger are checked request by request: none is sent twice.
    SlowLine();
    // A row that waits for the memory gives up within one request time-out here, not after
    // the 30 s it may take by default, so that the read-back's own waits see it end.
    Common.RepeatUntilEqualTimeout = Common.TotalTimeout();
    TModBus &modBus = Shared->ModBus;
    modBus.BindDeviceState(Controls, StateWindow, Prompt, Devices);
    BindReadBackHooks(*Shared);
    Shared->Hooks.DispatchResponse = [this](uint16_t) { DispatchResponse(Shared->ModBus, Shared->ModBus, Common); };
  }

  // The upload's rows for the lines, as one command sequence; true when it succeeded.
  bool Upload(const std::vector<std::string> &lines, TProgramKind program = TProgramKind::Main) {
    const auto device = Devices.CurrentDevice();
    TProgramUploadOptions options;
    options.Program = program;
    options.MaxInstructions = ProgramMemoryLines(*device, program);
    const TProgramUpload upload = BuildProgramUpload(lines, options, RegisterLookupOf(*device));
    EXPECT_EQ(upload.Status, TProgramUploadStatus::Ready) << upload.Message;
    const bool submitted = OnMain([&] {
      return Shared->ModBus.SubmitRegisterRequest(true, 1, upload.Rows, true, std::string(ProgramUploadLabel));
    });
    EXPECT_TRUE(Shared->EventSequenceIdle.WaitFor(30000));
    Settle();
    return submitted && Shared->ModBus.SequenceFailed == 0;
  }

  // Starts a read-back as the Download button does and waits for its end.
  void ReadBack(bool service = false) {
    View.Clear();
    ASSERT_TRUE(OnMain([&] { return TPacketReadThread::Create(*Shared, View, service, 1) != nullptr; }));
    ASSERT_TRUE(View.Ended.WaitFor(60000));
    Settle();
  }

  // The listing a program reads back as: the assembler's normal form of each instruction line.
  static std::vector<std::string> NormalForm(const std::vector<std::string> &lines) {
    std::vector<std::string> normal;
    for (const std::string &line : lines) {
      uint8_t code = 0;
      if (!IsInstructionLine(line, code)) continue;
      TStrToPort bytes;
      EXPECT_EQ(AssembleILLine(InstructionPartOf(line), bytes), AsmOk) << line;
      TSingleInstruction single;
      EXPECT_TRUE(DecodeStrToPort(bytes, single)) << line;
      normal.push_back(SingleInstructionToText(single));
    }
    return normal;
  }

  // The read-back's own lines of the log (the frame thread writes plain lines too).
  std::vector<std::string> PlainLog() const {
    static const std::vector<std::string> texts{
        "Program reading failed - timeout error",
        "Program reading failed - timeout error 2",
        "Reading impossible. Change the controller to STOP mode",
        "Unable to get protection status. Reading is impossible.",
        "Main program is protected or unable to read. Reading is impossible.",
        "Program reading failed",
        "Program reading failed - imposible to convert data to instructions",
        "Program reading failed - no END instruction",
        "Program error. It is recommended to restart the software"};
    std::vector<std::string> lines;
    for (const auto &l : Log.Lines())
      if (l.Kind == TLogKind::Plain && std::find(texts.begin(), texts.end(), l.Text) != texts.end())
        lines.push_back(l.Text);
    return lines;
  }

  TFastReadingProcess &Reading() { return Shared->ModBus.FastReading; }

  TNullControls Controls;
  TNullStateWindow StateWindow;
  TReadBackRecorder View;
};
