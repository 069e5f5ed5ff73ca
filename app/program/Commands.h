#pragma once
// The driver's instruction set: the operand kinds with their ranges and texts, the instruction
// table and its lookups, the ladder cell kinds, and the instruction-list line assembler with
// its decoder. Plain data and free functions; the only shared state is the published
// instruction table and the interruption ranges of the current model, both swapped whole.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class ILadderGrid;

// ---------------------------------------------------------------------------------------------
// Operand kinds

enum TOperandType : uint8_t {
  OpTypeNull = 0, // no operand, or an unknown letter
  OpTypeX = 1,
  OpTypeY = 2,
  OpTypeM = 3,
  OpTypeT = 4,
  OpTypeC = 5,
  OpTypeK = 6,
  OpTypeH = 7,
  OpTypeF = 8,
  OpTypeD = 9,
  OpTypeP = 10,
  OpTypeI = 11,
  OpTypeA = 12,
  OpTypeB = 13,
  OpTypeEmpty = 14, // the bare number of a label instruction ("P", "I")
};

inline constexpr int OperandTypeCount = 15;

// One row of the operand-kind table. The same record also carries one concrete operand for
// CheckOperandValue: OpType its kind, MaxIndex its number or constant, IndexType and
// IndexNumber its index register; the other fields are then ignored.
struct TOperand {
  TOperandType OpType = OpTypeNull;
  // Always one of the table's own letter texts (static storage), never a temporary.
  std::string_view Letter;
  int64_t MaxIndex = 0;
  int64_t MinIndex = 0;
  bool Enabled = false; // an operand of this kind may carry an index register
  TOperandType IndexType = OpTypeNull;
  uint8_t IndexNumber = 0;
  int32_t MaxValue16 = 0;
  int32_t MinValue16 = 0;
  int64_t MaxValue32 = 0;
  int64_t MinValue32 = 0;
};

using TOperandsArr = std::vector<TOperand>;
using TTypeOperandsArr = std::vector<TOperandType>;

// One concrete operand. Value is the operand number or the constant; for F the IEEE
// single-precision bit pattern and for H the 32-bit pattern, both 0..0xFFFFFFFF.
struct TSingleOperand {
  TOperandType OpType = OpTypeNull;
  int64_t Value = 0;
  TOperandType IndexType = OpTypeNull; // OpTypeA, OpTypeB, or OpTypeNull for no index
  uint8_t IndexNumber = 0;             // 0..7
  friend bool operator==(const TSingleOperand &, const TSingleOperand &) = default;
};

// Row i describes the kind with value i. The odd bounds (K and D down to -2147483647, C up to
// 65) are the driver's.
// clang-format off
inline constexpr std::array<TOperand, OperandTypeCount> OperandTypes = {{
  // OpType    Letter  MaxIndex     MinIndex     Enabled IndexType IndexNumber MaxValue16 MinValue16 MaxValue32 MinValue32
  {OpTypeNull,  "Null", 1,           0,           false, OpTypeNull, 0, 0,     0,      0,           0},
  {OpTypeX,     "X",    127,         0,           true,  OpTypeNull, 0, 0,     0,      0,           0},
  {OpTypeY,     "Y",    127,         0,           true,  OpTypeNull, 0, 0,     0,      0,           0},
  {OpTypeM,     "M",    127,         0,           true,  OpTypeNull, 0, 0,     0,      0,           0},
  {OpTypeT,     "T",    63,          0,           true,  OpTypeNull, 0, 65535, 0,      0,           0},
  {OpTypeC,     "C",    65,          0,           true,  OpTypeNull, 0, 65535, 0,      0,           0},
  {OpTypeK,     "K",    2147483647,  -2147483647, true,  OpTypeNull, 0, 32767, -32768, 2147483647,  -2147483647},
  {OpTypeH,     "H",    4294967295,  0,           true,  OpTypeNull, 0, 65535, 0,      4294967295,  0},
  {OpTypeF,     "F",    4294967295,  0,           true,  OpTypeNull, 0, 0,     0,      4294967295,  0},
  {OpTypeD,     "D",    391,         0,           true,  OpTypeNull, 0, 32767, -32768, 2147483647,  -2147483647},
  {OpTypeP,     "P",    31,          0,           true,  OpTypeNull, 0, 0,     0,      0,           0},
  {OpTypeI,     "I",    2001,        0,           false, OpTypeNull, 0, 0,     0,      0,           0},
  {OpTypeA,     "A",    7,           0,           true,  OpTypeNull, 0, 65535, 0,      0,           0},
  {OpTypeB,     "B",    7,           0,           true,  OpTypeNull, 0, 65535, 0,      0,           0},
  {OpTypeEmpty, "",     2001,        0,           false, OpTypeNull, 0, 0,     0,      0,           0},
}};
// clang-format on

// Row of OperandTypes whose OpType is the kind; 0 when none.
int GetOperandTypeIndex(TOperandType kind);
// Row whose Letter equals the text exactly (case-sensitive); 0 when none.
int FindOperandTypeByName(std::string_view letter);
// Index of the first element of that kind; -1 when none.
int FindOperandInArray(TOperandType kind, const TOperandsArr &kinds);
// The kind's letter for kinds 1..13; a blank for every other value.
char OperandTypeToChar(TOperandType kind);
// The kind of an upper-case letter; OpTypeNull for a blank and any other character.
TOperandType CharToOperandType(char letter);
// X, Y, M, T, C, D, A, B.
bool IsMemoryOperand(char letter);
// T, C, D, A, B: the debugger can set a value.
bool OperandHasValue(char letter);
bool OperandTypeHasValue(TOperandType kind);
// X, Y, M, T, C: the debugger can force a signal.
bool OperandHasSignal(char letter);
bool OperandTypeHasSignal(TOperandType kind);
// T, C.
bool OperandCanCancelValue(char letter);
bool OperandTypeCanCancelValue(TOperandType kind);
bool OperandCanCancelSignal(char letter);
bool OperandTypeCanCancelSignal(TOperandType kind);
// Value range of a kind; width 0 is 16-bit, 1 is 32-bit, any other width gives 0.
int64_t GetOperandTypeMaxValue(TOperandType kind, int width);
int64_t GetOperandTypeMinValue(TOperandType kind, int width);
int64_t GetOperandMaxValue(char letter, int width);
int64_t GetOperandMinValue(char letter, int width);

// Text of a debugger operand: X, Y, A, B with the number in octal ("X17"), M, T, C, D in
// decimal ("D100"); a single blank for any other letter.
std::string FormatOperand(char letter, uint16_t number);
// Text of a value alone, by letter: no letter ('\0') and C, D, I, K, M, P, T signed decimal;
// A, B, X, Y octal; H upper-case hexadecimal of the 32 bits with at least two digits; F the
// 32 bits as a single-precision number in fixed notation with "." and the fewest digits that
// read back to the same value; a single blank for any other letter.
std::string OperandValueToStr(char letter, int32_t value);
// 0 "L", 2 "H", 3 "HF", 4 "LF", anything else "?".
std::string SignalStateToStr(uint8_t state);

// May the operand stand in slot 1..4 of the instruction with that code word?
bool CheckSingleOperand(const TSingleOperand &op, int slot, uint16_t code);
// The same for an operand holder (its MaxIndex is the value).
bool CheckOperandValue(const TOperand &holder, int slot, uint16_t code);

// ---------------------------------------------------------------------------------------------
// Interruption ranges of the current driver model

// One interruption kind of a model: the mnemonic of the instruction it adds and the number
// range of its operand.
struct TInterruptionRange {
  std::string Mnemonic;
  int32_t FirstIndex = 0;
  int32_t LastIndex = 0;
};

// What the operand check reads of the current model. The device layer implements it and
// installs one per applied model; an installed object is never changed afterwards.
class IInterruptionProvider {
public:
  virtual ~IInterruptionProvider() = default;
  // Code word of the model's interruption-point instruction ("I").
  virtual uint16_t InterruptionInstructionCode() const = 0;
  // The model's interruption kinds, in menu order.
  virtual const std::vector<TInterruptionRange> &InterruptionRanges() const = 0;
};

// Installs the current model's ranges (nullptr: no model, which reads as a model with code
// word 0 and no kinds). Safe while other threads check operands.
void SetInterruptionProvider(std::shared_ptr<const IInterruptionProvider> provider);
std::shared_ptr<const IInterruptionProvider> GetInterruptionProvider();

// ---------------------------------------------------------------------------------------------
// Instruction set and instruction table

inline constexpr int InstructionCount = 241;
inline constexpr int CellKindCount = 22;
inline constexpr int InstructionGroupCount = 12; // groups 0..11; 12 is "not listed"

// Bit positions within the high byte of a code word.
inline constexpr int ImpulseBit = 3;  // code word bit 11
inline constexpr int DWordBit = 4;    // code word bit 12
inline constexpr int ClassBit0 = 5;   // code word bits 13..15
inline constexpr int ClassBit1 = 6;
inline constexpr int ClassBit2 = 7;

// Ladder cell kinds (the Kind column of CellKinds).
inline constexpr uint8_t ckEmpty = 0;
inline constexpr uint8_t ckCommonBus = 1;
inline constexpr uint8_t ckLD = 2;
inline constexpr uint8_t ckLDI = 3;
inline constexpr uint8_t ckOUT = 4;
inline constexpr uint8_t ckLDF = 5;
inline constexpr uint8_t ckLDP = 6;
inline constexpr uint8_t ckTransStart = 7;
inline constexpr uint8_t ckTransOperand1 = 8;
inline constexpr uint8_t ckTransOperand2 = 9;
inline constexpr uint8_t ckTransEnd = 10;
inline constexpr uint8_t ckInstrStart = 11;
inline constexpr uint8_t ckInstrOperand1 = 12;
inline constexpr uint8_t ckInstrOperand2 = 13;
inline constexpr uint8_t ckInstrOperand3 = 14;
inline constexpr uint8_t ckInstrOperand4 = 15;
inline constexpr uint8_t ckInstrEnd = 16;
inline constexpr uint8_t ckVLine1 = 17;
inline constexpr uint8_t ckVLine2 = 18;
inline constexpr uint8_t ckHLine = 19;
inline constexpr uint8_t ckINV = 20;
inline constexpr uint8_t ckLabel = 21;

// Ladder roles (LDKind).
inline constexpr uint8_t ldStartContact = 0;
inline constexpr uint8_t ldSeriesContact = 1;
inline constexpr uint8_t ldParallelContact = 2;
inline constexpr uint8_t ldBlock = 3;
inline constexpr uint8_t ldBox = 4;
inline constexpr uint8_t ldCoil = 5;
inline constexpr uint8_t ldEmptyLine = 6;
inline constexpr uint8_t ldInversion = 7;
inline constexpr uint8_t ldLabel = 8;
inline constexpr uint8_t ldCompareStart = 9;
inline constexpr uint8_t ldCompareSeries = 10;
inline constexpr uint8_t ldCompareParallel = 11;

// One row of the constant instruction set.
struct TInstructionSetRow {
  std::string_view Name;
  uint16_t Code = 0;
  uint16_t CellKind = 0;
  std::string_view Description;
};

// One row of the ladder cell-kind table.
struct TCellKind {
  uint8_t Kind = 0;
  std::string_view Name;
  std::string_view Picture;
};

extern const std::array<TInstructionSetRow, InstructionCount> InstructionSet;
extern const std::array<TCellKind, CellKindCount> CellKinds;
// Captions of the add-instruction tree, by group.
extern const std::array<std::string_view, InstructionGroupCount> InstructionGroupCaptions;

// One operand slot of an instruction. An empty Types means the slot is unused.
struct TInstructionOperand {
  TOperandsArr Types;
  std::string Role;        // "S1", "S2", "S", "D", "D1", "D2", "n" or empty
  std::string Description; // "Contact name", "Source" ...
};

// One row of the instruction table.
struct TInstructions {
  std::string Name;
  bool Impulse = false;
  bool DWord = false;
  uint8_t InstrClass = 0;
  TInstructionOperand Operand1;
  TInstructionOperand Operand2;
  TInstructionOperand Operand3;
  TInstructionOperand Operand4;
  uint16_t Code = 0;
  std::string Description;
  uint8_t CellKind = 0;
  uint8_t LDKind = 0;
  uint8_t Group = 0;

  // Slot 1..4. Read: any other number gives an empty slot; write: any other number throws
  // std::out_of_range.
  const TInstructionOperand &Operand(int slot) const;
  TInstructionOperand &Operand(int slot);
};

using TInstructionTable = std::vector<TInstructions>;

// Builds a fresh table of 241 rows. Every call gives the same content.
std::shared_ptr<const TInstructionTable> BuildInstructionTable();
// Builds a new table and publishes it in one step, so a thread that looks instructions up
// meanwhile sees either the old table or the new one, whole.
void FillInstructionTable();
// The published table (built on first use); never null, never changed once published.
std::shared_ptr<const TInstructionTable> InstructionTable();

// Code word of the first InstructionSet row with that mnemonic; 0 when none.
uint16_t GetInstructionCode(std::string_view mnemonic);
// Its cell kind (low byte); 0 when none.
uint8_t GetInstructionCellKind(std::string_view mnemonic);
// Its description; "Unknown" when none.
std::string GetInstructionDescription(std::string_view mnemonic);
// Fills Name, Code, Description, CellKind, Impulse, DWord and InstrClass.
void InitInstruction(TInstructions &row, std::string_view mnemonic);
// Sets the slot's Types to one element per listed kind; an empty list changes nothing.
void MakeOperandsArr(const TTypeOperandsArr &kinds, TInstructionOperand &slot);
// Copies each non-empty source's Types into the row's slot of the same number.
void SetInstructionOperands(const TInstructionOperand &s1, const TInstructionOperand &s2,
                            const TInstructionOperand &s3, const TInstructionOperand &s4,
                            TInstructions &row);

// First row with that Name (exact, case-sensitive), or row 0 "Unknown". The overloads on an
// explicit table return a reference into it and copy nothing.
TInstructions FindInstructionByName(std::string_view mnemonic);
TInstructions FindInstructionByCode(uint16_t code);
const TInstructions &FindInstructionByName(const TInstructionTable &table, std::string_view mnemonic);
const TInstructions &FindInstructionByCode(const TInstructionTable &table, uint16_t code);
// The instruction a plain ladder element of that cell kind stands for; "Unknown" for others.
TInstructions GetDefaultInstruction(uint8_t cellKind);
// The instruction of a ladder cell, from its kinds and, for a box or comparison contact, the
// mnemonic in the grid text. A cell outside the grid reads as empty.
TInstructions GetCellInstruction(const ILadderGrid &grid, int row, int col);
// Number of consecutive used slots from the first (0..4).
int GetOperandCount(const TInstructions &instruction);
// Grid cells the instruction takes beside its start (wraps modulo 256: OUT gives 0).
uint8_t GetInstructionCellCount(const TInstructions &instruction);

std::string GetCellKindName(uint8_t kind);       // empty when the kind is unknown
std::string GetCellImageName(uint8_t kind);      // "IMG_temp" when the kind is unknown
std::string GetCellImageByKindName(std::string_view name); // "IMG_temp" when unknown
// True and the kind when the text is a kind's name followed by ";"; kind untouched otherwise.
bool ParseCellKindName(std::string_view text, uint8_t &kind);
// The characters before the first blank or tab.
std::string GetFirstWord(std::string_view text);
// The line's first word names an instruction of cell kind OUT or InstrStart.
bool IsOutputLine(std::string_view line);
// False for SRET, IRET, FOR, NEXT, EI, DI, END, FEND, NOP; True for any other text.
bool IsConditionalInstruction(std::string_view mnemonic);

// ---------------------------------------------------------------------------------------------
// Line assembler and decoder

// The encoded form of one instruction-list line: the code word and four operand slots of ten
// bytes, words high byte first.
using TStrToPort = std::vector<uint8_t>;
inline constexpr std::size_t EncodedInstructionSize = 42;
inline constexpr std::size_t EncodedSlotSize = 10;

// An instruction with its concrete operands, one per used slot.
struct TSingleInstruction : TInstructions {
  std::vector<TSingleOperand> Operands;
};

// Result codes of AssembleILLine (8 is not used).
enum TAssembleResult : int {
  AsmOk = 0,
  AsmBadOperand1 = 1,
  AsmBadOperand2 = 2,
  AsmBadOperand3 = 3,
  AsmBadOperand4 = 4,
  AsmMissingOperand = 5,  // the line ends before all operands the instruction needs
  AsmUnknownCommand = 6,  // empty line, or the first word is not a known mnemonic
  AsmTextAfterCommand = 7, // text after an instruction without operands, not a "//" comment
  AsmTextAfterOperands = 9, // text after the last operand, not a "//" comment
};

// Assembles one line into its 42 bytes. On a failure the output holds the bytes written so
// far; use it only with AsmOk.
int AssembleILLine(std::string_view line, TStrToPort &out);
// The same against an explicit table (no lookup of the published one).
int AssembleILLine(const TInstructionTable &table, std::string_view line, TStrToPort &out);
// Decodes 42 bytes; assigns out and returns true only when every operand is one the
// assembler can produce for that instruction.
bool DecodeStrToPort(const TStrToPort &bytes, TSingleInstruction &out);
bool DecodeStrToPort(const TInstructionTable &table, const TStrToPort &bytes, TSingleInstruction &out);
// Decodes 42 bytes; a failed decoding gives a cleared record (empty name, code word 0), any
// other length the "Unknown" row without operands.
TSingleInstruction StrToPortToInstruction(const TStrToPort &bytes);
// Assembles Name and the four operand texts and decodes the result; true and out assigned
// when that gives a known instruction.
bool TextToSingleInstruction(const TInstructions &instruction, TSingleInstruction &out,
                             const std::string &t1, const std::string &t2,
                             const std::string &t3, const std::string &t4);

// Text of one operand as the assembler reads it: "X17A2", "D100B3", "K-5@A1", "H1F@B0",
// "F-1.5@A0"; a label number alone ("5").
std::string SingleOperandToText(const TSingleOperand &op);
// The instruction-list line of a decoded instruction: the mnemonic and each operand
// separated by one tab.
std::string SingleInstructionToText(const TSingleInstruction &instruction);
