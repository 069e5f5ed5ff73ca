#pragma once
// The simulated driver: a Modbus ASCII slave on the master side of a pseudo-terminal. The
// application opens the slave side as its serial port (through a COM<n> link in the port
// folder). It keeps a register image in four address spaces, answers functions 1, 2, 3, 4, 5,
// 6, 15 and 16 in the standard formats, logs every request it accepts, can be told to
// misbehave, and can pace its replies at the character time of a real line.
//
// It shares no code with the application: its framing and its image are its own, so that a
// fault on either side shows up as a failing test.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "PseudoTerminal.h"
#include "SimDebug.h"
#include "SimProgramMemory.h"
#include "SimProgramRead.h"

enum class TSimSpace { Coils = 0, DiscreteInputs = 1, HoldingRegisters = 2, InputRegisters = 3 };

// Ways the driver misbehaves on a reply.
enum class TSimFaultKind {
  NoAnswer,      // the request is executed, nothing is sent back
  Late,          // the reply comes DelayMs later
  WrongSlave,    // the reply carries the next slave address
  WrongFunction, // the reply carries another function code
  WrongAddress,  // a write echo carries the next address
  Exception,     // an exception reply with ExceptionCode instead of the answer
  BadLrc,        // the LRC is off by one
  LowerCase,     // the reply is written in lower-case hexadecimal
  ShortReply,    // the last byte of the reply is missing; the LRC fits the short content
  SplitReply,    // the reply comes in two writes, DelayMs apart
  GarbageBefore, // Garbage comes before the ':'
  TwoFrames,     // the reply is written twice in one write
};

struct TSimFault {
  TSimFaultKind Kind = TSimFaultKind::NoAnswer;
  std::optional<uint16_t> Address; // only requests starting at this address
  std::optional<uint8_t> Function; // only requests of this function
  int Skip = 0;   // matching requests that pass before the fault hits
  int Times = 1;  // matching requests it hits; -1 for all
  int DelayMs = 50;
  uint8_t ExceptionCode = 4;
  std::string Garbage = "xx";
  // Late: the reply waits also until the request has come again (the master gave up on it and
  // repeated it), then goes out; the repeated request is answered after it.
  bool AfterRepeat = false;
  // Runs on the driver's thread before (the rest of) the reply goes out: for Late after the
  // pause, for SplitReply once the first write is out, before the pause. A test waits there
  // for the master to have got where the reply is to find it.
  std::function<void()> Hold;
};

// One request the driver accepted (well formed, right LRC, its own or the broadcast address).
struct TSimRequest {
  uint8_t Slave = 0;
  uint8_t Function = 0;
  uint16_t Address = 0;
  uint16_t Count = 0;        // quantity; 1 for functions 5 and 6
  std::vector<uint8_t> Data; // written bytes: the value of 5 and 6, the data of 15 and 16
  std::string Frame;         // the frame as received, ':' to LF
};

class TSimMotion;

class TSimDriver {
public:
  explicit TSimDriver(uint8_t slave = 1);
  ~TSimDriver();
  TSimDriver(const TSimDriver &) = delete;
  TSimDriver &operator=(const TSimDriver &) = delete;

  bool IsOpen() const { return Pty_.IsOpen(); }
  const std::string &SlavePath() const { return Pty_.SlavePath(); }
  // Makes link (for example <ports>/COM12) point at the driver's side of the line.
  bool LinkAs(const std::filesystem::path &link) { return Pty_.LinkAs(link); }
  // The system's reason when the line could not be opened or linked.
  const std::string &LineError() const { return Pty_.LastError(); }
  // How often the line has been let go at its last close (exclusive mode off, its own line
  // settings back), as a real adapter's is, while serving.
  unsigned LineReleases() const { return Pty_.Releases(); }

  void Start();
  void Stop();

  uint8_t Slave() const;
  void SetSlave(uint8_t slave);
  // Paces replies at 10 bits a character at this baud rate; 0 sends at once.
  void SetPacing(unsigned baud);
  // Strict (the default): an address outside the image gives exception 2. Otherwise every
  // address exists and reads 0 until written.
  void SetStrictAddresses(bool strict);

  // The image. Bits are 0 or 1; a 32-bit value takes two registers, low word first.
  void SetBit(TSimSpace space, uint16_t address, bool value);
  void SetRegister(TSimSpace space, uint16_t address, uint16_t value);
  void SetRegister32(TSimSpace space, uint16_t address, uint32_t value);
  void Erase(TSimSpace space, uint16_t address);
  std::optional<uint16_t> Value(TSimSpace space, uint16_t address) const;
  // Successive reads of the address give these values; the last one stays.
  void SetReadScript(TSimSpace space, uint16_t address, std::vector<uint16_t> values);

  void AddFault(const TSimFault &fault);
  void ClearFaults();

  std::vector<TSimRequest> Requests() const;
  size_t RequestCount() const;
  void ClearRequests();
  // Waits until at least n requests were logged; false when the time ran out.
  bool WaitForRequests(size_t n, int timeoutMs) const;
  // Call while nobody has the line open. Waits until the driver has taken in everything that
  // was written to the line before the call and has answered (or ignored) it, and its replies
  // have gone through the line (they are taken off it, as an open of the line drops them): no
  // reply is being written, held back or still on its way. False when the time ran out.
  bool WaitQuiet(int timeoutMs);

  // The driver's own framing: ':' + upper-case hexadecimal + LRC + CR LF.
  static std::string Frame(const std::vector<uint8_t> &bytes);
  static uint8_t Lrc(const std::vector<uint8_t> &bytes);
  // The reply PDU (function onwards) the image gives to a request PDU, executing writes;
  // nothing for a malformed request. No faults apply here.
  std::optional<std::vector<uint8_t>> Execute(const std::vector<uint8_t> &pdu);

  // The program memory behind the program-memory coils and registers.
  TSimProgramMemory &ProgramMemory() { return Program_; }
  const TSimProgramMemory &ProgramMemory() const { return Program_; }
  // Its read mode: the packets of the program read-back and their fault switches.
  TSimProgramRead &ProgramRead() { return ProgramRead_; }
  // Its debug mode: the stored main program run under the debugger (SimDebug.h).
  TSimDebug &Debug() { return Debug_; }

  // Switches the motion model on (SimMotion.h): motion commands move the motor, and position,
  // speed and motor status follow. clock: where the model takes the time from (the steady clock
  // when empty).
  void EnableMotion(std::function<std::chrono::steady_clock::time_point()> clock = {});

private:
  struct TReply {
    std::string Text;        // what goes out
    size_t SplitAt = 0;      // 0: one write; otherwise the first write ends here
    int PauseMs = 0;         // before the reply (late) or between the two writes (split)
    bool AfterRepeat = false; // a late reply waits for the next request to come in as well
    std::function<void()> Hold; // the fault's Hold
  };

  void Serve();
  // Answers every whole frame of input, leaving a frame that has not fully come in.
  void ServeInput(std::string &input, std::chrono::steady_clock::time_point received);
  void HandleFrame(const std::string &frame, std::chrono::steady_clock::time_point received);
  std::optional<TReply> BuildReply(const std::vector<uint8_t> &request, const std::vector<uint8_t> &pdu,
                                   std::optional<TSimFault> fault);
  std::optional<TSimFault> TakeFault(uint8_t function, std::optional<uint16_t> address);
  void WriteOut(const std::string &text, std::chrono::steady_clock::time_point start);
  bool Exists(TSimSpace space, uint16_t address) const;
  uint16_t Read(TSimSpace space, uint16_t address);
  // A driver takes a slave address written into its address register at once: it answers the
  // write from its old address and every later request at the new one (SimComParameters.cpp).
  void TakeWrittenAddress(const std::vector<uint8_t> &pdu);

  TPseudoTerminal Pty_;
  int WakeRead_ = -1;
  int WakeWrite_ = -1;
  std::thread Thread_;

  mutable std::mutex Lock_;
  mutable std::condition_variable RequestLogged_;
  uint8_t Slave_;
  unsigned PacingBaud_ = 0;
  bool Strict_ = true;
  bool Stopping_ = false;
  uint64_t QuietMarks_ = 0; // the marks WaitQuiet sent that Serve has come to
  std::condition_variable QuietChanged_;
  std::map<uint16_t, uint16_t> Image_[4];
  std::map<std::pair<int, uint16_t>, std::deque<uint16_t>> Scripts_;
  std::vector<TSimFault> Faults_;
  std::vector<TSimRequest> Requests_;
  TSimProgramMemory Program_;
  TSimProgramRead ProgramRead_{Program_};
  TSimDebug Debug_{Program_};
  std::unique_ptr<TSimMotion> Motion_;
};

// A register image for a driver with no model chosen: the registers the link's sequences use,
// all 0, slave address register 0x8103 = the slave.
void LoadBaseImage(TSimDriver &driver);

// A driver model as the simulated driver plays it: what it answers to the version registers and
// which of the voltage-state coils it has. 32-bit values are read low word first.
struct TSimModel {
  std::string Name;
  uint32_t HardwareKey = 0;        // GET_HW 0x8001: device id (low word), hardware version (high word)
  uint32_t Firmware = 0;           // GET_FW 0x8003: major (low word), minor (high word)
  uint32_t Bootloader = 0;         // GET_BOOTLOADER 0x8005: the same layout
  uint32_t RegMapVersion = 0;      // GET_REGMAP_VERSION 0x8007
  uint16_t CmdListVersion = 0;     // GET_CMD_LIST_VERSION 0x8009
  uint16_t OperandListVersion = 0; // GET_OPERAND_LIST_VERSION 0x800A
  bool SupplyVoltageState = false;   // coil 0x5030
  bool InternalVoltageState = false; // coil 0x502F
};
// The model presets: "KOVA-Tovi ver.2", "KOVA-Tovi ver.3", "KOVA-Brenn", "KOVA-Cosk", then
// "unknown-hw" (a hardware key no model has) and "old-firmware" (firmware 1.9).
const std::vector<TSimModel> &SimModels();
// The preset of that name; nothing for an unknown name (and for "base").
const TSimModel *FindSimModel(const std::string &name);
// The base image with the model's versions and voltage coils and the settings registers at the
// defaults of the driver's register map (speeds 100, accelerations 100, currents 1500 and hold
// current 1200, microstep 1/1, full-step switch and automatic minimum speed on, error handling 3,
// direction forward), in STOP, without errors, motor energized and holding, line settings
// 115200 baud, even parity, ASCII.
void LoadModelImage(TSimDriver &driver, const TSimModel &model);

// The names of the images tvk-sim can serve: "base", then the presets.
std::vector<std::string> SimModelNames();
// Loads the image of a model by name; false for an unknown name.
bool LoadModelImage(TSimDriver &driver, const std::string &name);
