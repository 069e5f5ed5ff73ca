/*
 * Reads a user program back from the driver on a worker thread, one read-back at a time. Create
 * registers and launches the thread, and Execute runs FastReadProgFromController2. That routine
 * submits part 1 (run state, read mode, protection, program choice, memory state) and then one
 * part 2 sequence per packet, until END is found, a packet comes back short, or the line limit is
 * reached. The replies reach TFastReadingProcess through the hooks that BindReadBackHooks sets on
 * the Modbus state. The thread judges what those hooks filled in after each sequence ends, and
 * BuildReadProgramListing turns the result into the view's listing; Done hands the pages back.
 */
#include "UnitPacketReading.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <thread>

#include "UnitCommonDatas.h"
#include "UnitDeviceDesc.h"
#include "UnitFastReadingProcess.h"
#include "UnitModbus.h"
#include "UnitModbusState.h"
#include "UnitRWRegistersThread.h"
#include "UnitSettingsFile.h"

namespace {

// The lines logged for each way a read-back can end: MsgTimeout is for part 1 not finishing in
// time, MsgTimeout2 for a packet not finishing in time.
constexpr const char *MsgTimeout = "Program reading failed - timeout error";
constexpr const char *MsgTimeout2 = "Program reading failed - timeout error 2";
constexpr const char *MsgInRun = "Reading impossible. Change the controller to STOP mode";
constexpr const char *MsgNoProtectionState = "Unable to get protection status. Reading is impossible.";
constexpr const char *MsgProtected = "Main program is protected or unable to read. Reading is impossible.";
constexpr const char *MsgFailed = "Program reading failed";
constexpr const char *MsgNotConverted = "Program reading failed - imposible to convert data to instructions";
constexpr const char *MsgNoEnd = "Program reading failed - no END instruction";
constexpr const char *MsgProgramError = "Program error. It is recommended to restart the software";

// The most registers one sector read may ask for.
constexpr int32_t MaxBlockRegisters = 123;

// A summary line for the listing, e.g. Totally(1, " read") gives "//Totally 1 command was read"
// and Totally(3, " read") gives "//Totally 3 commands were read".
std::string Totally(size_t count, const char *what) {
  return "//Totally " + std::to_string(count) + (count == 1 ? " command was" : " commands were") + what;
}

} // namespace

TReadProgramListing BuildReadProgramListing(const TFastReadingProcess &reading, bool readBackDataStored,
                                            bool debugMode) {
  TReadProgramListing listing;
  if (!readBackDataStored) {
    listing.Listing.push_back(std::string("//Unable to read the program. Update settings in the application file \"") +
                              SettingsFileName + "\"");
    listing.Listing.push_back("//The program was not read completely.");
  }
  const std::vector<TDebugInstruction> instructions = reading.InstructionsCopy();
  for (const TDebugInstruction &instruction : instructions) listing.Listing.push_back(instruction.Text);
  if (debugMode) {
    listing.ClearValues = true;
    for (size_t i = 0; i < instructions.size(); ++i) {
      std::string line = std::to_string(i) + '\t';
      for (const TDebugOperand &op : instructions[i].Operands) {
        if (IsMemoryOperand(op.Letter)) line += FormatOperand(op.Letter, op.Number) + "=???";
        line += '\t';
      }
      listing.Values.push_back(std::move(line));
    }
  }
  if (reading.ReadResult == ReadResultSuccess) {
    // The command count read from the controller is ConvertedCount + TotalLines - PacketLines,
    // e.g. 20 + 25 - 5 gives 40; it is compared with the number of decoded instructions.
    const size_t all = static_cast<size_t>(reading.ConvertedCount + reading.TotalLines - reading.PacketLines);
    const size_t converted = instructions.size();
    listing.Listing.push_back(Totally(all, " read from the controller"));
    listing.Values.push_back(" ");
    if (converted != all) {
      listing.Listing.push_back(Totally(converted, " successfully converted"));
      listing.Listing.push_back(
          "//Commands quantities are differ. The list above does not contain a complete instruction set.");
      listing.Listing.push_back(
          "//Try again. If the error repeats, it is recommended to change timeout settings and repeat reading.");
      // One blank value for each of the three warning lines above.
      listing.Values.insert(listing.Values.end(), 3, " ");
      if (debugMode) {
        listing.Listing.push_back("//Debugging is impossible.");
        listing.Values.push_back(" ");
        listing.DebugImpossible = true;
      }
    } else if (debugMode) {
      // Debugging is started only when the read succeeded, every command read was converted and
      // debug mode is on.
      listing.StartDebugging = true;
    }
  }
  return listing;
}

// The hooks capture the Modbus state and its FastReading by reference, so the shared objects must
// outlive any dispatch that calls them. StoreReadBackData passes ReadBackDataStored along so that
// the store can set it.
void BindReadBackHooks(TSharedObjects &shared) {
  TModBus &modBus = shared.ModBus;
  TFastReadingProcess &reading = modBus.FastReading;
  modBus.StateHooks.ReadBackActive = [&reading] { return reading.Reading.load(); };
  modBus.StateHooks.SetPacketLines = [&reading](uint8_t lines) { reading.SetPacketLines(lines); };
  modBus.StateHooks.SetProtectionState = [&reading](uint8_t program, uint8_t value) {
    reading.SetProtectionState(program, value);
  };
  modBus.StateHooks.StoreReadBackData = [&modBus](const TDispatchedReply &reply) {
    modBus.FastReading.StoreReadBackData(reply, modBus.ReadBackDataStored);
  };
}

// ---- Creation ----------------------------------------------------------------------------------

TPacketReadThread::TPacketReadThread(TSharedObjects &shared, IReadBackView &view, bool serviceProgram, uint8_t slave)
    : TLinkThread(shared),
      BlockRegisters(std::clamp<int32_t>(shared.CommonDatas.MaxReadRegisters, 1, MaxBlockRegisters)),
      ServiceProgram(serviceProgram),
      IdleWait(shared.CommonDatas.ComPortTimeout() + shared.CommonDatas.ResponseTimeout() +
               shared.CommonDatas.CycleReadDelay()),
      RowWait([&c = shared.CommonDatas] {
        // The longest time one row may take, with a being the retries after the first attempt. For
        // example, 3 attempts, port timeout 100, response timeout 200 and delay 50 give a = 2 and
        // 600 + 800 + 800 + 100 + 50 = 2350. RunSequence multiplies this by the row count.
        const int32_t a = c.ReadAttempts() - 1, com = c.ComPortTimeout(), r = c.ResponseTimeout();
        return 3 * a * com + 2 * a * r + 4 * r + com + c.CycleReadDelay();
      }()),
      SlaveId(slave), View_(view) {}

// Checking and registering happen under ThreadLock, so a second Create while a read-back is
// registered returns null and starts nothing. The page control stays disabled until Done enables
// it again.
std::shared_ptr<TPacketReadThread> TPacketReadThread::Create(TSharedObjects &shared, IReadBackView &view,
                                                             bool serviceProgram, uint8_t slave) {
  TCriticalSectionGuard lock(shared.ThreadLock);
  if (shared.PacketReadThread) return nullptr;
  std::shared_ptr<TPacketReadThread> thread(new TPacketReadThread(shared, view, serviceProgram, slave));
  view.SetPageControlEnabled(false);
  shared.PacketReadThread = thread;
  Launch(thread);
  return thread;
}

// Takes RequestLock before ThreadLock, the order this file uses whenever both are held.
void TPacketReadThread::EndRunningForClosingPort(TSharedObjects &shared) {
  // Under RequestLock: the thread either sees the mark before it submits, or its new sequence
  // is already the running one and ends here with the others.
  TCriticalSectionGuard request(shared.RequestLock);
  TCriticalSectionGuard lock(shared.ThreadLock);
  if (!shared.PacketReadThread) return;
  shared.PacketReadThread->PortClosing_ = true;
  for (const auto &sequence : {shared.RWRegistersThread, shared.PrevRWRegistersThread})
    if (sequence && (sequence->Label == LabelReadPart1 || sequence->Label == LabelReadPart2)) sequence->Terminate();
}

bool TPacketReadThread::Running(TSharedObjects &shared) {
  TCriticalSectionGuard lock(shared.ThreadLock);
  return shared.PacketReadThread != nullptr;
}

// ---- Steps -------------------------------------------------------------------------------------

bool TPacketReadThread::Stopping() const { return Terminated() || Shared.AppClosing.load(); }

// LogText keeps the last line even while stopping; the shared log only gets it while the thread is
// not stopping.
void TPacketReadThread::LogLine(const std::string &text) {
  LogText = text;
  if (!Stopping()) Shared.Log.AddLine(TLogKind::Plain, text);
}

// The Reading flag changes before the view is told, so replies dispatched from now on see the new
// state.
void TPacketReadThread::SetReadingState(bool reading) {
  Shared.ModBus.FastReading.Reading = reading;
  const auto show = [&view = View_, reading] { view.ShowReadingState(reading); };
  // The end of the reading state gives the listing back, as the end of the read-back gives the
  // pages back, also when the user's disconnect has ended the connection (no read-back can
  // start before this one has ended).
  if (reading) Shared.Call(show);
  else Shared.CallWhateverTheConnection(show);
}

// The listing gets a line only for codes whose ReadResultLine is not empty.
void TPacketReadThread::SetReadResult(uint8_t code) {
  Shared.ModBus.FastReading.ReadResult = code;
  const std::string line = ReadResultLine(code);
  if (!line.empty()) Shared.Call([&view = View_, line] { view.AppendListingLine(line); });
}

// The listing is built inside the main-thread call, from the FastReading state of that moment and
// the view's current debug mode.
void TPacketReadThread::ShowReadProgram() {
  Shared.Call([&view = View_, &modBus = Shared.ModBus] {
    view.ShowReadProgram(BuildReadProgramListing(modBus.FastReading, modBus.ReadBackDataStored, view.DebugModeOn()));
  });
}

// failed is set to true first and changes only when the sequence ends in time, so every other
// outcome counts as a failure for the caller.
TPacketReadThread::TWait TPacketReadThread::RunSequence(const TRegistersArray &rows, const std::string &label,
                                                        bool &failed) {
  failed = true;
  Await(Shared.EventFrameThreadIdle, IdleWait); // the outcome does not matter
  if (Stopping()) return TWait::Stopped;
  std::shared_ptr<TRWRegistersThread> sequence;
  {
    // Under RequestLock, as the end of a connection marks a read-back whose port closes:
    // either the mark is seen here, or the new sequence is already one that end ends.
    TCriticalSectionGuard request(Shared.RequestLock);
    // Nothing more goes to a port that is closing or closed.
    if (PortClosing_ || !Shared.SerialPort.IsOpen()) return TWait::PortClosing;
    // A null sequence means the Modbus state refused the submission; this is reported as Refused.
    sequence = Shared.ModBus.SubmitSequence(true, SlaveId, rows, true, label);
    if (!sequence) return TWait::Refused;
  }
  // EventSequenceIdle is set when the sequence ends: waiting for the sequence itself, no
  // sequence that ran before it can be taken for it.
  const int64_t wait = int64_t{RowWait} * static_cast<int64_t>(rows.size());
  // The 64-bit product is capped at INT32_MAX so a long row list cannot overflow the int timeout;
  // e.g. 2350 x 6 rows waits 14100.
  const bool ended = AwaitFinished(*sequence, static_cast<int>(std::min<int64_t>(wait, INT32_MAX)));
  // Stopping: the end of the connection or the shutdown ends the sequence as well.
  if (Stopping()) return TWait::Stopped;
  if (!ended) {
    // A sequence given up on must not go on polling the driver.
    sequence->Terminate();
    return TWait::TimedOut;
  }
  // Once the sequence has ended, failure comes only from the sequence's own error flag.
  failed = sequence->ErrorFlag.load();
  return TWait::Ended;
}

// Builds the five part 1 rows for the main or the service program. If any row cannot be built from
// the current model, rows is left untouched and false is returned; the caller logs a program
// error.
bool TPacketReadThread::BuildPart1(const TDeviceDescription &device, TRegistersArray &rows) const {
  const bool service = ServiceProgram;
  const uint8_t program = service ? device.ServiceProgramValue : device.MainProgramValue;
  TRWmbrReg run, mode, protection, select, rom;
  const bool built =
      BuildDeviceCommand(run, "GET_RUN_STOP", 0, true, false, device.StopValue, 0, device) &&
      BuildDeviceCommand(mode, "SET_READ_WRITE_PROG", device.ReadProgramValue, false, false, 0, 0, device) &&
      BuildDeviceCommand(protection, service ? "GET_SERVICEPROG_PROTECTION" : "GET_MAINPROG_PROTECTION", 0, false,
                         false, 0, 0, device) &&
      BuildDeviceCommand(select, "SET_MAIN_SERVICE_PROG", program, false, false, 0, 0, device) &&
      BuildDeviceCommand(rom, "GET_ROM_STATE", 0, true, true, device.RomStartValue, 0, device);
  if (!built) return false;
  rows = {run, mode, protection, select, rom};
  return true;
}

// The six fixed rows carry LinesRead and PacketSize to the driver and start the packet. The sector
// and last rows are built only for their addresses and count, which the sector reads below are
// made from.
bool TPacketReadThread::BuildPart2(const TDeviceDescription &device, TRegistersArray &rows) const {
  TFastReadingProcess &reading = Shared.ModBus.FastReading;
  TRWmbrReg romBefore, line, quantity, start, romAfter, lines, sector, last;
  const bool built =
      BuildDeviceCommand(romBefore, "GET_ROM_STATE", 0, true, true, device.RomReadyValue, 0, device) &&
      BuildDeviceCommand(line, "WRITE_PROG_LINE_NUMBER", reading.LinesRead, false, false, 0, 0, device) &&
      BuildDeviceCommand(quantity, "WRITE_PROG_LINES_QTY", reading.PacketSize, false, false, 0, 0, device) &&
      BuildDeviceCommand(start, "START_PACKET_RW_PROG", device.CommandOnValue, false, false, 0, 0, device) &&
      BuildDeviceCommand(romAfter, "GET_ROM_STATE", 0, true, true, device.RomReadyValue, 0, device) &&
      BuildDeviceCommand(lines, "READ_PROG_LINES_QTY", 0, false, false, 0, 0, device) &&
      BuildDeviceCommand(sector, "GET_RW_SECTOR", 0, false, false, 0, 0, device) &&
      BuildDeviceCommand(last, "LAST_ADDRESS_FOR_RW_SECTOR", 0, false, false, 0, 0, device);
  if (!built) return false;
  rows = {romBefore, line, quantity, start, romAfter, lines};
  // Example: sector.Count 200 and BlockRegisters 123 give 123 per block, so addresses
  // 0x1000..0x10FF (256 registers) become blocks of 123, 123 and 10. When last.Address is below
  // sector.Address, no block is added.
  const int32_t blockSize = std::max<int32_t>(1, std::min<int32_t>(sector.Count, BlockRegisters));
  for (int32_t address = sector.Address; address <= last.Address;) {
    TRWmbrReg block = sector;
    block.Address = static_cast<uint16_t>(address);
    block.Count = static_cast<uint16_t>(std::min<int32_t>(blockSize, last.Address - address + 1));
    rows.push_back(block);
    address += block.Count;
  }
  return true;
}

// Any std::exception thrown during the read logs a program error and leaves the reading state.
void TPacketReadThread::Execute() {
  try {
    FastReadProgFromController2();
  } catch (const std::exception &) {
    LogLine(MsgProgramError);
    SetReadingState(false);
  }
}

// Steps 1 to 11 of the read-back. Every exit after SetReadingState(true) leaves the reading state
// again, and most exits also log a line or store a result.
void TPacketReadThread::FastReadProgFromController2() {
  TModBus &modBus = Shared.ModBus;
  TFastReadingProcess &reading = modBus.FastReading;
  const TDeviceDescriptions *devices = modBus.DeviceDescriptions();
  if (Stopping()) return;
  if (!devices) {
    LogLine(MsgProgramError);
    return;
  }
  const std::shared_ptr<const TDeviceDescription> device = devices->CurrentDevice();

  // 1. A fresh state for this program.
  reading.ResetReading(*device);
  // The view shows the not-reading state while the fresh state is set up.
  Shared.Call([&view = View_] { view.ShowReadingState(false); });
  reading.SelectedProgram = ServiceProgram ? device->ServiceProgramValue : device->MainProgramValue;

  // 2, 3. Program-read mode.
  TRegistersArray part1;
  if (!BuildPart1(*device, part1)) {
    LogLine(MsgProgramError);
    return;
  }
  // MaxLines caps the packet loop below.
  reading.MaxLines = ServiceProgram ? device->MaxServiceProgramLines : device->MaxMainProgramLines;
  if (Stopping()) return;
  SetReadingState(true);
  bool failed = true;
  const TWait part1Wait = RunSequence(part1, LabelReadPart1, failed);
  if (part1Wait == TWait::Stopped) return SetReadingState(false);
  if (part1Wait == TWait::Refused || part1Wait == TWait::PortClosing) {
    LogLine(MsgFailed);
    return SetReadingState(false);
  }
  // 4. Part 1 not finished in time.
  if (part1Wait == TWait::TimedOut) {
    LogLine(MsgTimeout);
    reading.ReadResult = ReadResultNone;
    return SetReadingState(false);
  }
  // 5. Judge part 1.
  if (modBus.RunState == device->RunValue) {
    LogLine(MsgInRun);
    return SetReadingState(false);
  }
  // A ProtectionState of -1 is taken to mean that no protection reply arrived, and 0 that the
  // program is protected.
  if (reading.ProtectionState == -1) {
    LogLine(MsgNoProtectionState);
    reading.ReadResult = ReadResultNone;
    return SetReadingState(false);
  }
  if (reading.ProtectionState == 0) {
    LogLine(MsgProtected);
    SetReadResult(ReadResultProtected);
    return SetReadingState(false);
  }
  if (failed) {
    // The driver did not take program-read mode (the program choice or the memory state).
    LogLine(MsgFailed);
    reading.ReadResult = ReadResultNone;
    return SetReadingState(false);
  }
  reading.LinesRead = 0;
  reading.PacketSize = device->LinesPerPacket;
  reading.PacketLines = 0;

  // 6..11. The packets.
  for (;;) {
    if (Stopping()) return SetReadingState(false);
    TRegistersArray part2;
    if (!BuildPart2(*device, part2)) {
      LogLine(MsgProgramError);
      return SetReadingState(false);
    }
    // Nothing of an earlier packet may be decoded again.
    reading.BeginPacket();
    reading.PacketLines = 0;
    // Cleared before the packet runs, so only a store made by this packet's replies can set it
    // again.
    modBus.ReadBackDataStored = false;
    const TWait wait = RunSequence(part2, LabelReadPart2, failed);
    if (wait == TWait::Stopped) return SetReadingState(false);
    // However the packet's sequence ended without its data (refused, failed, cut off by the
    // port closing, or not in time), the listing gets the result line.
    if (wait == TWait::TimedOut) LogLine(MsgTimeout2);
    // Data stored during a sequence that did not end cleanly, failed, or was marked failed by the
    // read-back still counts as no data.
    if (wait != TWait::Ended || failed || reading.PacketFailed()) modBus.ReadBackDataStored = false;
    if (!modBus.ReadBackDataStored) {
      // A timeout has already logged MsgTimeout2, so MsgFailed is logged only for the other
      // endings.
      if (wait != TWait::TimedOut) LogLine(MsgFailed);
      SetReadResult(ReadResultNoData);
      ShowReadProgram();
      return SetReadingState(false);
    }
    // Decoding reports its progress count, which is posted to the view's reading counter.
    const bool converted = reading.ConvertReadData(*device, [this](int count) {
      Shared.Post([&view = View_, count] { view.SetProgramReadingCounter(count); });
    });
    if (!converted) {
      LogLine(MsgNotConverted);
      SetReadResult(ReadResultBadInstruction);
      return SetReadingState(false);
    }
    if (reading.EndFound) {
      reading.ReadResult = ReadResultSuccess;
      ShowReadProgram();
      return SetReadingState(false);
    }
    // A packet shorter than asked for is the end of what the driver holds.
    const bool lastPacket = reading.PacketLines < reading.PacketSize;
    // The start line moves on by the packet size, e.g. 0, 16, 32 for 16-line packets, until it
    // reaches MaxLines.
    reading.LinesRead = reading.LinesRead + reading.PacketSize;
    if (lastPacket || reading.LinesRead >= reading.MaxLines) {
      LogLine(MsgNoEnd);
      SetReadResult(ReadResultNoEnd);
      ShowReadProgram();
      return SetReadingState(false);
    }
  }
}

// The registration is removed only if this thread is still the registered one, so a newer
// read-back's registration stays in place.
void TPacketReadThread::Done() {
  Shared.ModBus.FastReading.Reading = false;
  {
    TCriticalSectionGuard lock(Shared.ThreadLock);
    if (Shared.PacketReadThread.get() == this) Shared.PacketReadThread.reset();
  }
  // Work deferred while the read-back ran (the instruction-table rebuild) may run now, also
  // when the user's disconnect has ended the read-back's connection.
  Shared.CallWhateverTheConnection([&view = View_] {
    view.SetPageControlEnabled(true);
    view.ReadBackEnded();
  });
}
