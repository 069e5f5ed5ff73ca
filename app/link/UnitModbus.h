#pragma once
// Modbus ASCII framing (LRC, frame text, strict hexadecimal), the frame list, the frame sender
// and the Modbus state that the frame thread, the reply parser and the sequences share.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Commands.h" // TStrToPort
#include "ModbusAsciiFraming.h"
#include "UnitCommonTypes.h"
#include "UnitDirectCommands.h" // IDirectCommandSink
#include "UnitFastReadingProcess.h"
#include "UnitModbusState.h"   // TDeviceState: what the replies update

struct TSharedObjects;
struct TDeviceDescription;
class TRWRegistersThread;
class TRWThread;
class TDeviceDescriptions;

// ---- Framing (pure) ------------------------------------------------------------------------

// CalcLRC, BuildModbusAsciiFrame, IsUpperHexDigit, ReadUpperHex and UpperHex: ModbusAsciiFraming.h.

// Reply-length expectations the frame thread records for a request function (positions are
// 1-based as in the reply text). A read reply is ':' + slave, function, byte count and the
// data bytes + LRC + CR LF, that is 2 x byte count + 11 characters; a write echo is 17.
struct TReplyShape {
  uint8_t ByteCountPosition = 0; // text position of the byte count, 0 when the reply has none
  uint8_t MinReplyLength = 0;    // length before the byte count is known
  bool QuantityFromRequest = false; // read the quantity from characters 10-13 of the request
  uint16_t Quantity = 0;            // otherwise this quantity
};
// The shape for a function, nothing for a function the link does not know.
std::optional<TReplyShape> ReplyShapeFor(uint8_t function);
// The length a reply must have with the byte count it carries: 2 x byte count + MinReplyLength
// in mode 0 (ASCII), byte count + MinReplyLength in mode 1 (RTU), 0 in any other mode.
size_t ReplyLengthFor(uint8_t protocolMode, uint32_t byteCount, uint32_t minReplyLength);
// Length of an exception reply (slave, function | 0x80, code).
inline constexpr size_t ExceptionReplyLength = 11;

// ---- The frame list --------------------------------------------------------------------------

// The frames the frame thread is to send; EventFrameListFree guards it between the sequence
// thread (which empties and fills it) and the frame thread (which holds it while it runs), and
// its own lock guards each change.
class TFrameList {
public:
  void Clear();
  void Append(const TStrToPort &frame);
  std::vector<TStrToPort> Frames() const;
  size_t Size() const;

private:
  mutable std::mutex Lock_;
  std::vector<TStrToPort> Frames_;
};

// ---- Request lists ---------------------------------------------------------------------------

// Labels of the three steps of the connect chain (the sequences' destructors go by them).
inline constexpr std::string_view LabelGetVersionInfo = "GetVersionInfo";
inline constexpr std::string_view LabelGetMapsInfo = "GetMapsInfo";
inline constexpr std::string_view LabelGetInitialInformation = "GetInitialInformation";
inline constexpr std::string_view LabelSendReadCommand = "SendReadCommand";
inline constexpr std::string_view LabelDirectCommandList = "SendDirectCommand - 1";
inline constexpr std::string_view LabelDirectCommandRecord = "SendDirectCommand - 2";
inline constexpr std::string_view LabelDirectCommandValue = "SendDirectCommand - 3";

// Log lines of a refused submission.
inline constexpr std::string_view MsgCommandNotSent = "Command was not sent. The read/write thread is not ready.";
inline constexpr std::string_view MsgStatusNotRead = "Can not read status. The read/write thread is not ready.";
inline constexpr std::string_view MsgCommandWhileConnecting =
    "Command was not sent. The connection to the controller is being established.";

// The driver's RUN/STOP input, read first by every direct command.
inline constexpr uint16_t RunStopAddress = 0xF001;

// The registers the first two steps of the connect chain read (function 4), fresh copies.
TDC_Records_Array VersionInfoRecords(); // GET_BOOTLOADER, GET_FW, GET_HW
TDC_Records_Array MapsInfoRecords();    // GET_CMD_LIST_VERSION, GET_OPERAND_LIST_VERSION, GET_REGMAP_VERSION

// One read row per record (function, address, count, one command each). False, and rows left
// alone, when a record is not a read (function 1..4).
bool BuildReadRows(const TDC_Records_Array &records, TRegistersArray &rows);

// A direct command's rows: the RUN/STOP check row (checked only with checkRunState, against
// STOP with expectStop, else RUN), then for each record its write row (its Value, as 2 x Count
// bytes, low word first, each word high byte first) and, with readBack, a row reading it back
// (function 3 for 6 and 16, function 1 for 5 and 15). False, and rows left alone, when a record
// is not a write (5, 6, 15, 16) of 1 or 2 registers.
bool BuildDirectCommandRows(bool checkRunState, bool expectStop, bool readBack, const TDC_Records_Array &records,
                            TRegistersArray &rows);

// The register named Name in the device's map: its name, function, valid mark, address, count
// and default value. A name the map lacks gives a record that is not valid and carries the
// name "aName".
TDC_Record FindDCRecord(std::string_view Name, const TDeviceDescription &Device);
// The same in the current model of the descriptions.
void FindDCRecord(std::string_view Name, TDC_Record &Record, const TDeviceDescriptions &Devices);

// ---- Modbus state and facade -----------------------------------------------------------------

// A byte array written and read from several threads.
class TSharedBytes {
public:
  std::vector<uint8_t> Get() const;
  void Set(std::vector<uint8_t> bytes);
  void Clear();
  size_t Size() const;

private:
  mutable std::mutex Lock_;
  std::vector<uint8_t> Bytes_;
};

// The Modbus facade: the link state that the frame thread, the reply parser (on the port's
// reader thread) and the sequence threads share (what was asked, what was answered, whether a sequence runs), and
// the requests the windows, the dialogs, the read-back and the debugger submit.
//
// Before the first request the main window hands it the device descriptions and the source of
// the slave address (SetDeviceDescriptions, SetSlaveAddressSource). The connect chain goes on
// by itself: the shared objects hook GetMapsInfo and GetInitialInformation into the sequences.
//
// Submitting is safe from the main thread and from worker threads (the read-back). What it
// needs of the windows runs on the main thread: the status-poll timer is switched off there
// (posted when submitting from another thread) and the slave address is read there.
class TModBus : public IDirectCommandSink, public TDeviceState {
public:
  TModBus(TSharedObjects &shared, uint8_t protocolMode, uint8_t slaveId);
  TModBus(const TModBus &) = delete;
  TModBus &operator=(const TModBus &) = delete;

  void ClearLastData() { LastData.Clear(); }
  // 2 x ReplyByteCount + MinReplyLength in ASCII, ReplyByteCount + MinReplyLength in RTU.
  int ExpectedReplyLength() const;

  // ---- What the facade takes from the main window ----

  // The descriptions whose current model GetInitialInformation reads; they outlive this.
  void SetDeviceDescriptions(const TDeviceDescriptions *devices) { Devices_.store(devices); }
  const TDeviceDescriptions *DeviceDescriptions() const { return Devices_.load(); }
  // The slave address chosen on the connection panel (UpDownID's position). Called on the main
  // thread only. Set it before the first request.
  void SetSlaveAddressSource(std::function<uint8_t()> source);
  // The slave address from the source, read on the main thread; SlaveId when there is no
  // source or the main thread no longer answers.
  uint8_t SlaveAddress();

  // ---- Requests ----

  // Submits a request sequence. A command (isCommand) switches status polling off and marks
  // the link busy; it starts at once when no sequence runs, follows the running one when none
  // waits yet (a running read stops at its next step), is dropped while the connect chain runs
  // and refused (log line) when a follower already waits. A status read starts only when no
  // sequence runs (log line otherwise). True when a sequence thread was created.
  bool SubmitRegisterRequest(bool isCommand, uint8_t slave, const TRegistersArray &rows, bool isCommandSequence,
                             const std::string &label);
  // The same, handing back the sequence it created (nothing when it created none).
  std::shared_ptr<TRWRegistersThread> SubmitSequence(bool isCommand, uint8_t slave, const TRegistersArray &rows,
                                                     bool isCommandSequence, const std::string &label);
  // A command sequence reading the records (functions 1..4 only; false and nothing submitted
  // otherwise) for the panel's slave address.
  bool ReadRegisters(const std::string &label, const TDC_Records_Array &records) override;
  // The connect chain. GetVersionInfo marks the chain as running and reads the versions; the
  // end of each step starts the next: the map versions, then the current model's settings.
  // The last step's end refreshes the break points and ends the chain. A step that cannot be
  // submitted, or that finds the port closed (the connection was ended meanwhile), ends the
  // chain without sending anything.
  bool GetVersionInfo();
  bool GetMapsInfo();
  bool GetInitialInformation();
  // ReadRegisters("SendReadCommand", records): the communication-parameters dialog's read.
  bool SendReadCommand(const TDC_Records_Array &records);
  // Direct commands: the RUN/STOP check row, then the command rows (BuildDirectCommandRows),
  // submitted as a command for the panel's slave address. The list and the record send each
  // record's Value; the value form sends value instead.
  bool SendDirectCommandList(bool checkRunState, bool expectStop, bool readBack,
                             const TDC_Records_Array &records) override;
  bool SendDirectCommandRecord(bool checkRunState, bool expectStop, bool readBack, const TDC_Record &record) override;
  bool SendDirectCommandValue(bool checkRunState, bool expectStop, bool readBack, int32_t value,
                              const TDC_Record &record) override;

  TSharedObjects &Shared;

  std::atomic<uint16_t> CurrentRegister{0}; // register of the request row being sent
  std::atomic<uint8_t> ProtocolMode{0};     // 0 Modbus ASCII, 1 RTU
  std::atomic<uint8_t> SequenceFailed{0};   // a sequence ended with an error
  std::atomic<uint8_t> FailedSequenceCount{0};
  std::atomic<uint8_t> NoResponse{0};       // 1 no answer, 2 send failed
  std::atomic<bool> Busy{false};            // a command sequence is submitted or runs
  std::atomic<bool> Connecting{false};      // the connect chain runs
  std::atomic<bool> ReplyValid{false};      // the last reply passed every check
  std::atomic<uint8_t> LastFunction{0};
  std::atomic<uint16_t> LastRegister{0};
  std::atomic<int32_t> LastValue{0};
  std::atomic<uint8_t> RequestCount{0};     // quantity of the last read request, 0 after a write
  TSharedBytes LastData;                    // bytes of the last good reply, without the LRC
  std::atomic<uint8_t> ByteCountPosition{0};
  std::atomic<uint8_t> ReplyByteCount{0};
  std::atomic<uint8_t> MinReplyLength{0};
  std::atomic<uint8_t> RequestFunction{0};
  std::atomic<uint16_t> RequestAddress{0};
  std::atomic<uint16_t> RequestQuantity{0};
  std::atomic<uint8_t> SlaveId{1};          // the driver address replies must carry
  std::atomic<bool> ReadBackDataStored{false}; // the read-back stored a block (cleared per row)
  TFastReadingProcess FastReading;             // the program read-back's state and buffer

private:
  // A connect-chain step is never dropped for the chain itself: it follows a running sequence.
  std::shared_ptr<TRWRegistersThread> Submit(bool isCommand, uint8_t slave, const TRegistersArray &rows,
                                             bool isCommandSequence, const std::string &label, bool chainStep);
  // Reads the records as one command sequence of the chain; ends the chain when that fails.
  bool SubmitChainStep(std::string_view label, const TDC_Records_Array &records);
  bool SubmitDirectCommand(bool checkRunState, bool expectStop, bool readBack, const TDC_Records_Array &records,
                           std::string_view label);
  void SwitchStatePollingOff();
  void LogError(std::string_view text);

  std::atomic<const TDeviceDescriptions *> Devices_{nullptr};
  std::function<uint8_t()> SlaveAddressSource_; // main thread only
};

// ---- Sending ---------------------------------------------------------------------------------

// Frames the request bytes (at least 6) as Modbus ASCII into the frame list and starts a frame
// thread for it. Mode 1 (RTU) sends nothing. False when nothing was sent.
bool SendModbusFrame(TSharedObjects &shared, uint8_t mode, bool commandFlag, std::string label,
                     const std::vector<uint8_t> &request);
// The same with time-outs the caller copied earlier (a sequence passes its own copy).
struct TLinkTimings;
bool SendModbusFrame(TSharedObjects &shared, const TLinkTimings &timings, uint8_t mode, bool commandFlag,
                     std::string label, const std::vector<uint8_t> &request);
// The same, handing back the frame thread it started (nothing when nothing was sent).
std::shared_ptr<TRWThread> StartModbusFrame(TSharedObjects &shared, const TLinkTimings &timings, uint8_t mode,
                                            bool commandFlag, std::string label, const std::vector<uint8_t> &request);
// Waits up to waitMs for EventFrameListFree, then empties the list.
bool ClearFrameList(TSharedObjects &shared, int32_t waitMs);
// Waits up to waitMs for EventFrameListFree, then appends the frame.
bool QueueFrame(TSharedObjects &shared, const TStrToPort &frame, int32_t waitMs);
