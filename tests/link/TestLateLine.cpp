// A line whose every reply comes 200 ms late, past the 180 ms reply time-out: each request goes
// out a second time and is answered by the reply to its first attempt, and the reply to the
// second attempt, of the same shape, comes while the link would already wait for the next
// request. Read replies carry no address, so the link must drop it rather than take it for the
// next one: the models are told apart exactly, and an upload and a read-back stay exact.
#include "ReadBackSupport.h"

#include <map>

#include "HexText.h"
#include "SimFaultOption.h"
#include "SimProgramRead.h"

namespace {

// The main window's side of a model change: the model the hardware key names becomes current.
class TModelWindow final : public IDeviceStateWindow {
public:
  explicit TModelWindow(TDeviceDescriptions &devices) : Devices_(devices) {}
  void ApplyDeviceModel(const TDeviceDescription &description) override { Devices_.SetCurrentDevice(description); }
  void btnClosePortClick() override { ClosedByDeviceState = true; }
  void ClosePortAndResetUi() override { ClosedByDeviceState = true; }
  void HideErrorIndicators() override {}
  void ShowErrorIndicators() override {}
  void ResetStateDisplay() override {}
  IWindowControls *ComParametersDialog() override { return nullptr; }
  std::atomic<bool> ClosedByDeviceState{false};

private:
  TDeviceDescriptions &Devices_;
};

const std::string DroppedReply = "Wrong response: no request waits for it ";

class LateLine : public ReadBackFixture {
protected:
  void SetUp() override {
    ReadBackFixture::SetUp();
    if (HasFatalFailure()) return;
    Common.SetResponseHandleTimeout1(150); // the default reply time-out
    ASSERT_EQ(Common.ResponseTimeout(), 180);
    Common.RepeatUntilEqualTimeout = Common.TotalTimeout();
    Shared->ModBus.BindDeviceState(Controls, ModelWindow, Prompt, Devices);
  }

  // Every reply, to every address, 200 ms late.
  void MakeEveryReplyLate() {
    std::string error;
    const auto fault = ParseSimFault("late,delay=200,times=-1", error);
    ASSERT_TRUE(fault) << error;
    Sim.AddFault(*fault);
  }

  size_t DroppedReplies() const { return Log.Starting(TLogKind::Received, DroppedReply).size(); }

  TModelWindow ModelWindow{Devices};
};

class LateLinePerModel : public LateLine, public ::testing::WithParamInterface<std::string> {};

} // namespace

TEST_P(LateLinePerModel, ConnectIdentifiesTheModelAndItsVersionsExactly) {
  const TSimModel *model = FindSimModel(GetParam());
  ASSERT_NE(model, nullptr);
  LoadModelImage(Sim, *model);
  MakeEveryReplyLate();

  ASSERT_TRUE(OnMain([this] { return Shared->ModBus.GetVersionInfo(); }));
  ASSERT_TRUE(Window.BreakPointsRefreshed.WaitFor(60000));
  Settle();

  TModBus &state = Shared->ModBus;
  EXPECT_EQ(Prompt.Messages(), std::vector<std::string>{});
  EXPECT_FALSE(ModelWindow.ClosedByDeviceState);
  EXPECT_EQ(Devices.CurrentDevice()->Name, model->Name);
  EXPECT_EQ(state.HardwareVersion, model->HardwareKey);
  EXPECT_EQ(state.FirmwareVersion, model->Firmware);
  EXPECT_EQ(state.BootloaderVersion, model->Bootloader);
  EXPECT_EQ(state.DeviceRegMapVersion, model->RegMapVersion);
  EXPECT_EQ(state.DeviceCmdListVersion, model->CmdListVersion);
  EXPECT_EQ(state.DeviceOperandListVersion, model->OperandListVersion);
  // The settings, each from its own register.
  EXPECT_EQ(state.MaxSpeed, 100);
  EXPECT_EQ(state.RunCurrent, 1500);
  EXPECT_EQ(state.HoldCurrent, 1200);
  EXPECT_EQ(state.ErrorHandling, 3);
  // The line really was late: replies to given-up attempts came and were dropped.
  EXPECT_GT(DroppedReplies(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Models, LateLinePerModel,
                         ::testing::Values("KOVA-Tovi ver.2", "KOVA-Tovi ver.3", "KOVA-Brenn", "KOVA-Cosk"),
                         [](const auto &info) {
                           std::string name = info.param;
                           for (char &ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

TEST_F(LateLine, UploadStoresEveryInstructionExactly) {
  const std::vector<std::string> program{"LD X0", "AND M5B7", "OUT Y0", "MOV K5@A3 D10B7", "END"};
  MakeEveryReplyLate();
  ASSERT_TRUE(Upload(program));

  std::map<uint16_t, std::string> expected;
  uint16_t line = 0;
  for (const std::string &text : program) {
    TStrToPort bytes;
    ASSERT_EQ(AssembleILLine(text, bytes), AsmOk) << text;
    expected[line++] = Hex(bytes);
  }
  std::map<uint16_t, std::string> stored;
  for (const auto &[at, bytes] : Sim.ProgramMemory().Lines(TSimProgram::Main)) stored[at] = Hex(bytes);
  EXPECT_EQ(stored, expected);
  EXPECT_EQ(Prompt.Messages(), std::vector<std::string>{});
  EXPECT_GT(DroppedReplies(), 0u);
}

TEST_F(LateLine, ReadBackListsEveryInstructionExactly) {
  const std::vector<std::string> program{"LD X17", "ANI T3", "OUT Y0", "MOV K-5@A3 D10B7", "DMOV HFFFFFFFF D20",
                                         "CJ P5", "END"};
  int bad = 0;
  ASSERT_TRUE(LoadSimProgram(Sim, TSimProgram::Main, program, bad)) << "line " << bad;
  MakeEveryReplyLate();
  ReadBack();

  std::vector<std::string> expected = NormalForm(program);
  expected.push_back("//Totally " + std::to_string(program.size()) + " commands were read from the controller");
  EXPECT_EQ(View.Listing(), expected);
  EXPECT_EQ(Reading().ReadResult, ReadResultSuccess);
  EXPECT_EQ(Prompt.Messages(), std::vector<std::string>{});
  EXPECT_GT(DroppedReplies(), 0u);
}
