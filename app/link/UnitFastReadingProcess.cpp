/*
 * Decodes a controller program read back over Modbus and holds the state of that read-back. Sector
 * replies reach StoreReadBackData on the dispatcher's thread and their data bytes are appended to
 * Buffer_ under Lock_. After a packet's sequence ends, ConvertReadData copies the buffer, cuts it
 * into fixed-size records and decodes each one, appending to Instructions_ until an END record. It
 * uses either the device's own decoder or DecodeReadBackRecord. ResetReading clears the program
 * and every counter before a read, and BeginPacket or SetPacketLines empty the buffer before each
 * packet.
 */
#include "UnitFastReadingProcess.h"

#include <algorithm>

#include "UnitDeviceDesc.h"
#include "UnitModbusState.h"

std::string ReadResultLine(uint8_t code) {
  switch (code) {
  // Every text starts with "//" so that it reads as a comment line in the listing; all other codes
  // fall to the default and give an empty string.
  case ReadResultNoEnd: return "//Program reading error. There is not end of the user program.";
  case ReadResultBadInstruction: return "//Program reading error. There is a wrong or unknown command in the user program.";
  case ReadResultProtected: return "//Program reading error. The user program is protected against reading.";
  case ReadResultNoData: return "//Program reading error.";
  default: return {};
  }
}

// ---- The decoder -------------------------------------------------------------------------------

namespace {

// Big-endian word: bytes 0x12, 0x34 give 0x1234. The caller keeps at + 1 inside data, which
// DecodeReadBackRecord guarantees by checking the record size first.
uint16_t WordAt(std::span<const uint8_t> data, size_t at) {
  return static_cast<uint16_t>(data[at] << 8 | data[at + 1]);
}

// The operand letters of the instruction set.
bool IsOperandLetter(uint8_t letter) {
  // Bytes of 0x80 and above are refused before the cast, so no negative char reaches
  // CharToOperandType.
  return letter < 0x80 && CharToOperandType(static_cast<char>(letter)) != OpTypeNull;
}

bool IsIndexLetter(uint8_t letter) { return letter == 'A' || letter == 'B'; }

struct TSlot {
  uint8_t Letter = 0;
  int32_t Value = 0;
  uint16_t IndexNumber = 0;
  uint8_t IndexLetter = 0;
};

TSlot SlotAt(std::span<const uint8_t> data, size_t slot) {
  // Slot k starts after the 2-byte code word: slot 0 at byte 2, slot 3 at 2 + 3 x 8 = 26, ending
  // at byte 33.
  const size_t at = 2 + slot * ReadBackSlotSize;
  TSlot s;
  // The low word comes first, so words 0x0001 then 0x0002 give Value 0x00020001.
  s.Value = static_cast<int32_t>(static_cast<uint32_t>(WordAt(data, at + 2)) << 16 | WordAt(data, at));
  s.IndexNumber = WordAt(data, at + 4);
  s.IndexLetter = data[at + 6];
  s.Letter = data[at + 7];
  return s;
}

TDebugOperand MemoryOperand(const TSlot &slot) {
  TDebugOperand op;
  op.Letter = static_cast<char>(slot.Letter);
  // Only the low 16 bits become the operand number: Value 0x00020001 gives Number 1.
  op.Number = static_cast<uint16_t>(static_cast<uint32_t>(slot.Value) & 0xFFFF);
  op.Value = 0;
  op.Signal = 1;
  op.ValueRead = false;
  return op;
}

std::string IndexText(const TSlot &slot) {
  const char index = static_cast<char>(slot.IndexLetter);
  // The index register number is formatted as an operand of the index letter itself.
  return std::string(1, index) + OperandValueToStr(index, slot.IndexNumber);
}

} // namespace

TDecodeOutcome DecodeReadBackRecord(const TInstructionTable &table, uint16_t endCode, size_t recordSize,
                                    std::span<const uint8_t> data, TDebugInstruction &instruction) {
  // The reset means a size failure returns an empty instruction with the text "Unknown" and no
  // operands.
  instruction = TDebugInstruction{};
  instruction.Instruction.Code = 0;
  instruction.Text = "Unknown";
  TDecodeOutcome outcome;
  // Only a 34-byte record (2 + 4 x 8) whose data has exactly that length is read; anything else
  // keeps Decoded false and never indexes data.
  if (recordSize != 2 + ReadBackSlotCount * ReadBackSlotSize || data.size() != recordSize) return outcome;

  const uint16_t code = WordAt(data, 0);
  instruction.Instruction = FindInstructionByCode(table, code);
  // IsEnd is set before the name check, so a record can report IsEnd with Decoded false;
  // ConvertReadData stops on the failure before using it.
  outcome.IsEnd = code == endCode;
  instruction.Text = instruction.Instruction.Name;
  if (instruction.Text == "Unknown" || instruction.Instruction.Code == 0) return outcome;

  if (instruction.Instruction.LDKind == ldLabel) {
    // A label's slot carries no letter as the upload writes it: its text is the bare number.
    const TSlot slot = SlotAt(data, 0);
    // A label reads slot 0 only; letter 0 is allowed here, unlike the operand loop below, where it
    // ends the operands.
    if (slot.Letter != 0 && !IsOperandLetter(slot.Letter)) return outcome;
    if (slot.IndexLetter != 0 && !IsIndexLetter(slot.IndexLetter)) return outcome;
    instruction.Text += '\t';
    // The label's text carries no letter, only the number formatted with whatever letter byte the
    // slot holds.
    instruction.Text += OperandValueToStr(static_cast<char>(slot.Letter), slot.Value);
    instruction.Operands.push_back(MemoryOperand(slot));
    if (slot.IndexLetter != 0) instruction.Text += IndexText(slot);
    outcome.Decoded = true;
    return outcome;
  }

  for (size_t k = 0; k < ReadBackSlotCount; ++k) {
    const TSlot slot = SlotAt(data, k);
    // The first slot with letter 0 ends the operands; later slots are never looked at, whatever
    // they hold.
    if (slot.Letter == 0) break;
    // A bad letter fails the whole record, while Text and Operands keep what the earlier slots
    // added.
    if (!IsOperandLetter(slot.Letter)) return outcome;
    if (slot.IndexLetter != 0 && !IsIndexLetter(slot.IndexLetter)) return outcome;
    const char letter = static_cast<char>(slot.Letter);
    // Letters that IsMemoryOperand refuses still appear in Text but get no entry in Operands.
    if (IsMemoryOperand(letter)) instruction.Operands.push_back(MemoryOperand(slot));
    instruction.Text += '\t';
    instruction.Text += letter;
    instruction.Text += OperandValueToStr(letter, slot.Value);
    if (slot.IndexLetter != 0) {
      // For K, H and F an '@' separates the value from the index text.
      if (letter == 'K' || letter == 'H' || letter == 'F') instruction.Text += '@';
      instruction.Text += IndexText(slot);
    }
  }
  outcome.Decoded = true;
  return outcome;
}

bool DecodeInstruction(TDebugInstruction &instruction, std::span<const uint8_t> data) {
  // The table is fetched and the END code is looked up by name on every call.
  const auto table = InstructionTable();
  return DecodeReadBackRecord(*table, GetInstructionCode("END"), 2 + ReadBackSlotCount * ReadBackSlotSize, data,
                              instruction)
      .Decoded;
}

// ---- The read-back state -----------------------------------------------------------------------

void TFastReadingProcess::ResetReading(const TDeviceDescription &device) {
  {
    std::lock_guard lock(Lock_);
    // The program is emptied even when the sector registers are missing; that early return leaves
    // the buffer and every counter as they were.
    Instructions_.clear();
  }
  TRWmbrReg first, last;
  if (!BuildDeviceCommand(first, "GET_RW_SECTOR", 0, false, false, 0, 0, device) ||
      !BuildDeviceCommand(last, "LAST_ADDRESS_FOR_RW_SECTOR", 0, false, false, 0, 0, device))
    return;
  {
    std::lock_guard lock(Lock_);
    // Inclusive window: first 0x100 and last 0x1FE give 255 registers, or 510 bytes; a last
    // address below the first gives an empty buffer.
    const size_t registers = last.Address >= first.Address ? size_t{last.Address} - first.Address + 1 : 0;
    Buffer_.assign(registers * 2, 0);
  }
  LinesRead = 0;
  PacketSize = device.LinesPerPacket;
  PacketLines = 0;
  TotalLines = 0;
  ConvertedCount = 0;
  EndFound = false;
  MaxLines = 0;
  Reading = false;
  SelectedProgram = 0;
  // -1 marks that no protection value has arrived, since SetProtectionState only stores 0 to 255.
  ProtectionState = -1;
  ReadResult = 0;
  PacketFailed_ = false;
}

void TFastReadingProcess::StoreReadBackData(const TDispatchedReply &reply, std::atomic<bool> &readBackDataStored) {
  const std::vector<uint8_t> &bytes = reply.Data;
  // Well-formed means at least 4 bytes, function 3 and a byte count equal to the bytes after the
  // 3-byte header: slave, 3, 4, then 4 data bytes is 7 bytes.
  const bool wellFormed = bytes.size() > 3 && bytes[1] == 3 && bytes.size() == size_t{bytes[2]} + 3;
  // A reply shorter than the registers asked for would shift every later record.
  if (!wellFormed || bytes[2] != 2 * size_t{reply.RequestCount}) {
    PacketFailed_ = true;
    return;
  }
  {
    std::lock_guard lock(Lock_);
    // Only the data bytes are kept, so the records of successive replies join end to end.
    Buffer_.insert(Buffer_.end(), bytes.begin() + 3, bytes.end());
  }
  // The flag is set only after the append, so whoever sees it finds the bytes already in the
  // buffer.
  readBackDataStored = true;
}

void TFastReadingProcess::SetPacketLines(uint8_t lines) {
  // Outside a read-back the line count is ignored and nothing changes.
  if (!Reading) return;
  PacketLines = lines;
  // With 40 lines already read and 10 in this packet, TotalLines becomes 50.
  TotalLines = LinesRead + lines;
  std::lock_guard lock(Lock_);
  // The packet's sector replies must start at offset 0 for records to line up.
  Buffer_.clear();
}

void TFastReadingProcess::SetProtectionState(uint8_t program, uint8_t value) {
  if (Reading && SelectedProgram == program) ProtectionState = value;
}

void TFastReadingProcess::BeginPacket() {
  std::lock_guard lock(Lock_);
  Buffer_.clear();
  PacketFailed_ = false;
}

bool TFastReadingProcess::ConvertReadData(const TDeviceDescription &device, const std::function<void(int)> &progress) {
  // 17 words per instruction give 34-byte records; 0 words give no records at all.
  const size_t size = 2 * size_t{device.WordsPerInstruction};
  // Decoding works on a copy, so Lock_ is not held while each record is decoded.
  const std::vector<uint8_t> buffer = BufferCopy();
  const size_t records = size == 0 ? 0 : buffer.size() / size;
  // With PacketLines 10 and 7 whole records in the buffer, 7 are decoded; a trailing partial
  // record is ignored.
  const size_t wanted = std::min<size_t>(PacketLines, records);
  const auto table = InstructionTable();
  size_t i = 0;
  bool ok = true;
  // EndFound is not cleared here, so after END has been seen, later packets decode nothing until
  // ResetReading.
  for (; i < wanted && !EndFound; ++i) {
    TDebugInstruction instruction;
    const std::span<const uint8_t> record(buffer.data() + i * size, size);
    bool decoded;
    bool isEnd;
    if (device.DecodeProgramInstruction) {
      decoded = device.DecodeProgramInstruction(instruction, record);
      // With the device's decoder, END is recognised only on a decoded record whose code equals
      // EndInstructionCode.
      isEnd = decoded && instruction.Instruction.Code == device.EndInstructionCode;
    } else {
      const TDecodeOutcome outcome = DecodeReadBackRecord(*table, device.EndInstructionCode, size, record, instruction);
      decoded = outcome.Decoded;
      isEnd = outcome.IsEnd;
    }
    // A failed record is not appended and ends this packet's decoding.
    if (!decoded) {
      ok = false;
      break;
    }
    size_t count;
    {
      std::lock_guard lock(Lock_);
      Instructions_.push_back(std::move(instruction));
      count = Instructions_.size();
    }
    if (isEnd) EndFound = true;
    // progress gets the whole program's length, called outside the lock.
    if (progress) progress(static_cast<int>(count));
  }
  // i never exceeds PacketLines, a uint8_t, so the cast loses nothing.
  ConvertedCount = static_cast<uint8_t>(i);
  return ok;
}

// Each accessor holds Lock_ only for its copy or count, so callers get a snapshot that later
// appends do not change.
std::vector<TDebugInstruction> TFastReadingProcess::InstructionsCopy() const {
  std::lock_guard lock(Lock_);
  return Instructions_;
}

size_t TFastReadingProcess::InstructionCount() const {
  std::lock_guard lock(Lock_);
  return Instructions_.size();
}

std::vector<uint8_t> TFastReadingProcess::BufferCopy() const {
  std::lock_guard lock(Lock_);
  return Buffer_;
}
