// Every request of a good update, left unanswered or refused, and every coil write answered
// with the coil OFF: the step's error box, and a second run that then succeeds. Each case names
// its request by what it is (function, address and which of the requests of that function and
// address it is), so a poll more on a slow line cannot move the fault onto another request.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>

#include "UpdaterOnSim.h"

using namespace BootRegisters;

namespace {

constexpr size_t TableBody = 600; // two windows: four parts, then one of 88 bytes
constexpr int Divisor = TUpdaterOnSim::SteadyPollClockDivisor;

enum class TFaultKind { Silent, Refused, OffEcho };

struct TTableCase {
  bool Ascii = false;
  TFaultKind Kind = TFaultKind::Silent;
  TBootRequestPick Request;
  std::string What;    // the request, for the name
  std::string Caption; // the expected box, empty when the sequence gets over it
};

// The requests of a good update of a body of bodySize bytes, in order, as the simulated
// bootloader gets them on a quiet line: the first boot poll finds the bootloader running, and
// each block's PART_DONE reads find it busy BusyReads times, then ready. On a slow line a poll
// whose answer came late is repeated; the other requests come once each whatever the timing.
std::vector<TBootRequest> GoodUpdateRequests(size_t bodySize) {
  const int busyReads = TSimBootloaderSettings{}.BusyReads;
  std::vector<TBootRequest> log;
  const auto add = [&log](uint8_t function, uint16_t address, uint16_t value = 0) {
    log.push_back({.Function = function, .Address = address, .Value = value});
  };
  const auto handOver = [&](uint16_t size) {
    add(6, DATA_SIZE, size);
    add(5, DATA_READY, 1);
    for (int read = 0; read <= busyReads; ++read) add(2, PART_DONE);
    add(4, PART_ERROR);
  };
  add(4, BOOT_MAJOR);
  add(4, HW_MAJOR);
  add(2, BOOT_STATE);
  add(5, BOOT_ENTER, 1);
  add(5, REBOOT, 1);
  add(2, BOOT_STATE); // the boot poll
  add(2, PART_DONE);  // ready for the signature
  add(16, DATA_WINDOW);
  add(5, PART_KIND, 0);
  handOver(FirmwareHeaderSize);
  add(5, PART_KIND, 1);
  const size_t parts = (bodySize + BodyPartSize - 1) / BodyPartSize;
  for (size_t i = 0; i < parts; ++i) {
    const size_t slot = i % 4;
    const bool last = i + 1 == parts;
    const size_t length = last && bodySize % BodyPartSize != 0 ? bodySize % BodyPartSize : BodyPartSize;
    add(16, static_cast<uint16_t>(DATA_WINDOW + 0x40 * slot));
    if (slot == 3 || last) handOver(static_cast<uint16_t>(slot * BodyPartSize + length));
  }
  handOver(ApplyImage);
  add(5, REBOOT, 1);
  return log;
}

bool SameRequest(const TBootRequest &a, const TBootRequest &b) {
  return a.Function == b.Function && a.Address == b.Address && a.Value == b.Value;
}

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

std::vector<TTableCase> CasesOfAGoodUpdate(bool ascii) {
  std::vector<TTableCase> cases;
  TStepOf step;
  std::map<std::pair<uint8_t, uint16_t>, int> seen; // requests so far by function and address
  for (const TBootRequest &r : GoodUpdateRequests(TableBody)) {
    const TStepBoxes boxes = step(r);
    const TBootRequestPick pick{r.Function, r.Address, ++seen[{r.Function, r.Address}]};
    cases.push_back({ascii, TFaultKind::Silent, pick, Describe(r), boxes.Silent});
    cases.push_back({ascii, TFaultKind::Refused, pick, Describe(r), boxes.Refused});
    if (r.Function == 5) cases.push_back({ascii, TFaultKind::OffEcho, pick, Describe(r), boxes.OffEcho});
  }
  return cases;
}

std::string Ordinal(int n) {
  const char *suffix = n % 100 / 10 == 1 ? "th" : n % 10 == 1 ? "st" : n % 10 == 2 ? "nd" : n % 10 == 3 ? "rd" : "th";
  return std::to_string(n) + suffix;
}

std::string NameOf(const TTableCase &c) {
  std::ostringstream s;
  s << (c.Kind == TFaultKind::Silent ? "NoAnswer" : c.Kind == TFaultKind::Refused ? "Refused" : "OffEcho") << "At"
    << Ordinal(c.Request.Nth) << "_" << c.What;
  return s.str();
}

void PrintTo(const TTableCase &c, std::ostream *os) {
  *os << (c.Ascii ? "ASCII " : "RTU ") << NameOf(c) << " -> " << (c.Caption.empty() ? "success" : c.Caption);
}

class FaultAtRequest : public ::testing::TestWithParam<TTableCase> {};

std::string CaseName(const ::testing::TestParamInfo<TTableCase> &info) { return NameOf(info.param); }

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
    on.Sim->OffEchoOfCoil(c.Request.Address, c.Request.Nth);
  const auto image = MakeImage(TableBody);
  TRecordingUi ui;
  const auto outcome = on.RunFile(image, ui, Divisor);
  const auto log = on.Sim->Requests();
  EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const TBootRequest &r) { return r.Faulted; }), 1)
      << "the request was made, once";
  if (c.Caption.empty()) {
    EXPECT_EQ(outcome, TUpdateOutcome::Success);
    EXPECT_TRUE(ui.Errors.empty());
  } else {
    EXPECT_EQ(outcome, TUpdateOutcome::Failed);
    ASSERT_EQ(ui.Errors.size(), 1u);
    EXPECT_EQ(ui.Errors[0].Caption, c.Caption);
    EXPECT_FALSE(ui.Done);
    // The failed request was the last one.
    ASSERT_FALSE(log.empty());
    EXPECT_TRUE(log.back().Faulted);
  }

  on.Sim->ClearFaults();
  TRecordingUi again;
  EXPECT_EQ(on.RunFile(image, again), TUpdateOutcome::Success);
  EXPECT_TRUE(again.Errors.empty());
  EXPECT_EQ(on.Sim->AppliedBody(), BodyOf(image));
  EXPECT_FALSE(on.Sim->InBoot());
}

INSTANTIATE_TEST_SUITE_P(Rtu, FaultAtRequest, ::testing::ValuesIn(CasesOfAGoodUpdate(false)), CaseName);
INSTANTIATE_TEST_SUITE_P(Ascii, FaultAtRequest, ::testing::ValuesIn(CasesOfAGoodUpdate(true)), CaseName);

// The table holds every request of a good run: the same requests in the same order, where a
// slow line may only have repeated a poll.
class TableOfAGoodRun : public ::testing::TestWithParam<bool> {};

TEST_P(TableOfAGoodRun, HoldsEveryRequestItMakes) {
  TSimBootloaderSettings s;
  s.Ascii = GetParam();
  TUpdaterOnSim on(s);
  ASSERT_NE(on.Handle, nullptr);
  TRecordingUi ui;
  ASSERT_EQ(on.RunFile(MakeImage(TableBody), ui, Divisor), TUpdateOutcome::Success);
  const auto expected = GoodUpdateRequests(TableBody);
  const auto log = on.Sim->Requests();
  size_t at = 0;
  for (const TBootRequest &r : log) {
    if (at < expected.size() && SameRequest(r, expected[at])) {
      ++at;
    } else {
      ASSERT_EQ(r.Function, 2) << "only a poll may come again: " << Describe(r) << " after " << at << " requests";
      ASSERT_GT(at, 0u) << Describe(r);
      EXPECT_TRUE(SameRequest(r, expected[at - 1])) << "a poll repeats the one before it: " << Describe(r);
    }
  }
  EXPECT_EQ(at, expected.size()) << "the table's request " << at << " was not made";
}

INSTANTIATE_TEST_SUITE_P(Rtu, TableOfAGoodRun, ::testing::Values(false));
INSTANTIATE_TEST_SUITE_P(Ascii, TableOfAGoodRun, ::testing::Values(true));

// A coil write whose reply echoes 0.
struct TEchoCase {
  const char *Name;
  uint16_t Coil;
  int Nth; // which write of that coil (from 1)
  const char *Caption;
};

class ZeroEcho : public ::testing::TestWithParam<TEchoCase> {};

TEST_P(ZeroEcho, GivesItsError) {
  TUpdaterOnSim on(TSimBootloaderSettings{});
  on.Sim->OffEchoOfCoil(GetParam().Coil, GetParam().Nth);
  TRecordingUi failed;
  EXPECT_EQ(on.RunFile(MakeImage(64), failed, Divisor), TUpdateOutcome::Failed);
  ASSERT_EQ(failed.Errors.size(), 1u);
  EXPECT_EQ(failed.Errors[0].Caption, GetParam().Caption);
}

INSTANTIATE_TEST_SUITE_P(Coils, ZeroEcho,
                         ::testing::Values(TEchoCase{"BootEnter", BOOT_ENTER, 1, "Error E011"},
                                           TEchoCase{"Reboot", REBOOT, 1, "Error E008"},
                                           TEchoCase{"FinalReboot", REBOOT, 2, "Error E046"}),
                         [](const auto &info) { return std::string(info.param.Name); });
