// Every request of a good update, left unanswered or refused, and every coil write answered
// with the coil OFF: the step's error box, and a second run that then succeeds. The cases come
// from the request log of a good run.
#include <gtest/gtest.h>

#include <sstream>

#include "UpdaterOnSim.h"

using namespace BootRegisters;

namespace {

constexpr size_t TableBody = 600; // two windows: four parts, then one of 88 bytes
// The cases name requests by their place in the log, so each run must poll the boot state as
// often as the good run did: a poll that is not answered in time is repeated.
constexpr int Divisor = TUpdaterOnSim::SteadyPollClockDivisor;

enum class TFaultKind { Silent, Refused, OffEcho };

struct TTableCase {
  bool Ascii = false;
  TFaultKind Kind = TFaultKind::Silent;
  size_t Request = 0;
  std::string What;    // the request, for the name
  std::string Caption; // the expected box, empty when the sequence gets over it
};

// The box a failed request gives, read off the protocol: which step a request belongs to
// follows from the requests before it.
// A coil write whose echo is wrong fails as the write of BOOT_ENTER or REBOOT with its own code,
// any other with the step's "refused" code; an OFF echo of a write of OFF is the right one.
struct TStepBoxes {
  std::string Silent, Refused, OffEcho;
};

struct TStepOf {
  bool SeenReboot = false, SeenSignature = false, AfterApply = false;
  uint16_t LastSize = 0;

  TStepBoxes operator()(const TBootRequest &r) {
    TStepBoxes boxes = Boxes(r);
    if (r.Function == 5 && boxes.OffEcho.empty() && r.Value == 1) boxes.OffEcho = boxes.Refused;
    return boxes;
  }

  TStepBoxes Boxes(const TBootRequest &r) {
    auto pick = [](const char *silent, const char *refused, const char *offEcho = "") {
      return TStepBoxes{silent, refused, offEcho};
    };
    switch (r.Function) {
    case 4:
      if (r.Address == BOOT_MAJOR) return pick("Timeout error E007", "Access error E006");
      if (r.Address == HW_MAJOR) return pick("Timeout error E018", "Access error E017");
      return pick("Timeout error E052", "Access error E051"); // PART_ERROR
    case 2:
      if (r.Address == BOOT_STATE && !SeenReboot) return pick("Timeout error E015", "Access error E014");
      return pick("", ""); // a poll: the next one goes on
    case 5:
      if (r.Address == BOOT_ENTER) return pick("Timeout error E013", "Access error  E012", "Error E011");
      if (r.Address == REBOOT) {
        if (!SeenReboot) {
          SeenReboot = true;
          return pick("Timeout error E010", "Access error E009", "Error E008");
        }
        return pick("Timeout error E048", "Access error E047", "Error E046");
      }
      if (r.Address == PART_KIND)
        return r.Value == 0 ? pick("Timeout error E026", "Access error E025") : pick("Timeout error E031", "Access error E030");
      // DATA_READY, after the size it hands over
      if (LastSize == 33) return pick("Timeout error E022", "Access error E021");
      if (LastSize == ApplyImage) return pick("Timeout error E043", "Access error E042");
      return pick("Timeout error E037", "Access error E036");
    case 6:
      LastSize = r.Value;
      if (r.Value == 33) return pick("Timeout error E024", "Access error E023");
      if (r.Value == ApplyImage) return pick("Timeout error E045", "Access error E044");
      return pick("Timeout error E039", "Access error E038");
    case 16:
      if (!SeenSignature) {
        SeenSignature = true;
        return pick("Timeout error E028", "Access error E027");
      }
      return pick("Timeout error E034", "Access error E033");
    default:
      return pick("?", "?");
    }
  }
};

std::string Describe(const TBootRequest &r) {
  std::ostringstream s;
  s << "F" << int(r.Function) << "_" << std::hex << std::uppercase << r.Address;
  if (r.Function == 5 || r.Function == 6) s << "_" << r.Value;
  return s.str();
}

std::vector<TTableCase> CasesFromAGoodRun(bool ascii) {
  TSimBootloaderSettings s;
  s.Ascii = ascii;
  TUpdaterOnSim on(s);
  std::vector<TTableCase> cases;
  if (!on.Handle) return cases;
  TRecordingUi ui;
  if (on.RunFile(MakeImage(TableBody), ui, Divisor) != TUpdateOutcome::Success) return cases;
  TStepOf step;
  const auto log = on.Sim->Requests();
  for (size_t i = 0; i < log.size(); ++i) {
    const TStepBoxes boxes = step(log[i]);
    cases.push_back({ascii, TFaultKind::Silent, i, Describe(log[i]), boxes.Silent});
    cases.push_back({ascii, TFaultKind::Refused, i, Describe(log[i]), boxes.Refused});
    if (log[i].Function == 5) cases.push_back({ascii, TFaultKind::OffEcho, i, Describe(log[i]), boxes.OffEcho});
  }
  return cases;
}

class FaultAtRequest : public ::testing::TestWithParam<TTableCase> {};

std::string CaseName(const ::testing::TestParamInfo<TTableCase> &info) {
  const auto &c = info.param;
  std::ostringstream s;
  s << (c.Kind == TFaultKind::Silent ? "NoAnswer" : c.Kind == TFaultKind::Refused ? "Refused" : "OffEcho") << "At"
    << c.Request << "_" << c.What;
  return s.str();
}

} // namespace

TEST_P(FaultAtRequest, GivesThatStepsErrorAndASecondRunSucceeds) {
  const auto &c = GetParam();
  TSimBootloaderSettings s;
  s.Ascii = c.Ascii;
  TUpdaterOnSim on(s);
  ASSERT_NE(on.Handle, nullptr);
  if (c.Kind == TFaultKind::Silent)
    on.Sim->SilentAt(c.Request);
  else if (c.Kind == TFaultKind::Refused)
    on.Sim->RefuseAt(c.Request);
  else
    on.Sim->ZeroEchoAt(c.Request);
  const auto image = MakeImage(TableBody);
  TRecordingUi ui;
  const auto outcome = on.RunFile(image, ui, Divisor);
  if (c.Caption.empty()) {
    EXPECT_EQ(outcome, TUpdateOutcome::Success);
    EXPECT_TRUE(ui.Errors.empty());
  } else {
    EXPECT_EQ(outcome, TUpdateOutcome::Failed);
    ASSERT_EQ(ui.Errors.size(), 1u);
    EXPECT_EQ(ui.Errors[0].Caption, c.Caption);
    EXPECT_FALSE(ui.Done);
    // The failed request was the last one.
    EXPECT_EQ(on.Sim->Requests().size(), c.Request + 1);
  }

  on.Sim->ClearFaults();
  TRecordingUi again;
  EXPECT_EQ(on.RunFile(image, again), TUpdateOutcome::Success);
  EXPECT_TRUE(again.Errors.empty());
  EXPECT_EQ(on.Sim->AppliedBody(), BodyOf(image));
  EXPECT_FALSE(on.Sim->InBoot());
}

INSTANTIATE_TEST_SUITE_P(Rtu, FaultAtRequest, ::testing::ValuesIn(CasesFromAGoodRun(false)), CaseName);
INSTANTIATE_TEST_SUITE_P(Ascii, FaultAtRequest, ::testing::ValuesIn(CasesFromAGoodRun(true)), CaseName);

// A coil write whose reply echoes 0.
struct TEchoCase {
  const char *Name;
  uint16_t Coil;
  int Occurrence; // which write of that coil
  const char *Caption;
};

class ZeroEcho : public ::testing::TestWithParam<TEchoCase> {};

TEST_P(ZeroEcho, GivesItsError) {
  TUpdaterOnSim probe(TSimBootloaderSettings{});
  TRecordingUi ui;
  ASSERT_EQ(probe.RunFile(MakeImage(64), ui, Divisor), TUpdateOutcome::Success);
  const auto log = probe.Sim->Requests();
  int seen = 0;
  size_t at = log.size();
  for (size_t i = 0; i < log.size() && at == log.size(); ++i)
    if (log[i].Function == 5 && log[i].Address == GetParam().Coil && seen++ == GetParam().Occurrence) at = i;
  ASSERT_LT(at, log.size());

  TUpdaterOnSim on(TSimBootloaderSettings{});
  on.Sim->ZeroEchoAt(at);
  TRecordingUi failed;
  EXPECT_EQ(on.RunFile(MakeImage(64), failed, Divisor), TUpdateOutcome::Failed);
  ASSERT_EQ(failed.Errors.size(), 1u);
  EXPECT_EQ(failed.Errors[0].Caption, GetParam().Caption);
}

INSTANTIATE_TEST_SUITE_P(Coils, ZeroEcho,
                         ::testing::Values(TEchoCase{"BootEnter", BOOT_ENTER, 0, "Error E011"},
                                           TEchoCase{"Reboot", REBOOT, 0, "Error E008"},
                                           TEchoCase{"FinalReboot", REBOOT, 1, "Error E046"}),
                         [](const auto &info) { return std::string(info.param.Name); });
