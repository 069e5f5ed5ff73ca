/*
 * Checks the operand-kind table and the helpers built on it: letter and name lookups, kind
 * predicates, value ranges by width, address and value texts, and the checks of an operand against
 * an instruction's slots. Tests whose checks depend on interruption numbers hold a TWithModel for
 * their whole body. The last two tests instead replace the provider through
 * SetInterruptionProvider, first with none and then with a custom one. Because the provider is
 * shared state, the final test sets it back to nullptr before it ends.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "Commands.h"
#include "ModelInterruptions.h"

namespace {
// Looks up an instruction's code word by its mnemonic, so the tests name instructions rather than
// raw numbers.
uint16_t Code(const char *name) { return GetInstructionCode(name); }
// Builds a single operand of the given kind and value, with its last two fields set to OpTypeNull
// and 0.
TSingleOperand Op(TOperandType kind, int64_t value) { return {kind, value, OpTypeNull, 0}; }
// Gives a float's raw 32-bit pattern, which is how an F constant is carried as an operand value.
uint32_t Bits(float f) { return std::bit_cast<uint32_t>(f); }
} // namespace

TEST(OperandTypes, TableRowsAndOddBounds) {
  // The table holds one row per kind, and row i describes kind i, so code may index it directly by
  // a TOperandType.
  ASSERT_EQ(OperandTypes.size(), 15u);
  for (int i = 0; i < OperandTypeCount; ++i) EXPECT_EQ(OperandTypes[i].OpType, i);
  EXPECT_EQ(OperandTypes[OpTypeNull].Letter, "Null");
  EXPECT_EQ(OperandTypes[OpTypeEmpty].Letter, "");
  // 127 is the largest X index; in the octal address text below it prints as X177.
  EXPECT_EQ(OperandTypes[OpTypeX].MaxIndex, 127);
  EXPECT_EQ(OperandTypes[OpTypeC].MaxIndex, 65);
  EXPECT_EQ(OperandTypes[OpTypeD].MaxIndex, 391);
  // The K minimum stops one short of the int32 minimum, so -2147483648 is refused in the slot
  // check further down.
  EXPECT_EQ(OperandTypes[OpTypeK].MinIndex, -2147483647);
  EXPECT_EQ(OperandTypes[OpTypeK].MinValue32, -2147483647);
  EXPECT_EQ(OperandTypes[OpTypeD].MinValue32, -2147483647);
  // H and F reach 4294967295, the unsigned 32-bit maximum, so these bounds need a 64-bit field.
  EXPECT_EQ(OperandTypes[OpTypeH].MaxIndex, 4294967295);
  EXPECT_EQ(OperandTypes[OpTypeF].MaxValue32, 4294967295);
  EXPECT_EQ(OperandTypes[OpTypeI].MaxIndex, 2001);
  EXPECT_EQ(OperandTypes[OpTypeEmpty].MaxIndex, 2001);
  EXPECT_FALSE(OperandTypes[OpTypeI].Enabled);
  EXPECT_FALSE(OperandTypes[OpTypeNull].Enabled);
  EXPECT_TRUE(OperandTypes[OpTypeP].Enabled);
}

TEST(OperandTypes, LettersAndKinds) {
  // Any character that is not a kind letter maps to OpTypeNull, including lower case, a blank and
  // NUL.
  EXPECT_EQ(CharToOperandType('x'), OpTypeNull);
  EXPECT_EQ(CharToOperandType(' '), OpTypeNull);
  EXPECT_EQ(CharToOperandType('\0'), OpTypeNull);
  EXPECT_EQ(CharToOperandType('Z'), OpTypeNull);
  // Kinds without a letter and out-of-range kinds all print as a blank.
  EXPECT_EQ(OperandTypeToChar(OpTypeEmpty), ' ');
  EXPECT_EQ(OperandTypeToChar(OpTypeNull), ' ');
  EXPECT_EQ(OperandTypeToChar(static_cast<TOperandType>(200)), ' ');
  // Kind k has the letter at position k-1, from X for 1 to B for 13.
  const char letters[] = "XYMTCKHFDPIAB";
  for (int k = 1; k <= 13; ++k) {
    EXPECT_EQ(OperandTypeToChar(static_cast<TOperandType>(k)), letters[k - 1]);
    EXPECT_EQ(CharToOperandType(letters[k - 1]), k);
  }
  // Names must match exactly and are case-sensitive; an unknown name gives 0, the same result as
  // "Null".
  EXPECT_EQ(FindOperandTypeByName("Null"), 0);
  EXPECT_EQ(FindOperandTypeByName("Q"), 0);
  EXPECT_EQ(FindOperandTypeByName("D"), OpTypeD);
  EXPECT_EQ(FindOperandTypeByName("d"), 0);
  EXPECT_EQ(GetOperandTypeIndex(OpTypeB), 13);
  // A kind outside the table gives index 0.
  EXPECT_EQ(GetOperandTypeIndex(static_cast<TOperandType>(99)), 0);
  const TOperandsArr kinds = {OperandTypes[OpTypeK], OperandTypes[OpTypeD]};
  // Gives the position of the kind in the array, or -1 when it is absent or the array is empty.
  EXPECT_EQ(FindOperandInArray(OpTypeD, kinds), 1);
  EXPECT_EQ(FindOperandInArray(OpTypeX, kinds), -1);
  EXPECT_EQ(FindOperandInArray(OpTypeX, {}), -1);
}

TEST(OperandTypes, Predicates) {
  // Memory kinds are XYMTCDAB. Of these, TCDAB hold a value and XYMTC hold a signal, so only T and
  // C have both and can cancel both.
  for (const char c : std::string("XYMTCDAB")) EXPECT_TRUE(IsMemoryOperand(c)) << c;
  for (const char c : std::string("KHFPI x")) EXPECT_FALSE(IsMemoryOperand(c)) << c;
  for (const char c : std::string("TCDAB")) EXPECT_TRUE(OperandHasValue(c)) << c;
  for (const char c : std::string("XYMKHFPI")) EXPECT_FALSE(OperandHasValue(c)) << c;
  for (const char c : std::string("XYMTC")) EXPECT_TRUE(OperandHasSignal(c)) << c;
  for (const char c : std::string("DABKHF")) EXPECT_FALSE(OperandHasSignal(c)) << c;
  for (const char c : std::string("TC")) {
    EXPECT_TRUE(OperandCanCancelValue(c));
    EXPECT_TRUE(OperandCanCancelSignal(c));
  }
  EXPECT_FALSE(OperandCanCancelValue('D'));
  EXPECT_FALSE(OperandCanCancelSignal('X'));
  EXPECT_TRUE(OperandTypeHasValue(OpTypeA));
  EXPECT_FALSE(OperandTypeHasSignal(OpTypeD));
}

TEST(OperandTypes, ValueRangesByWidth) {
  // Width 0 is the 16-bit range and width 1 the 32-bit range; any other width, a kind with no
  // 32-bit range such as T, or an unknown letter all give 0.
  EXPECT_EQ(GetOperandMaxValue('K', 0), 32767);
  EXPECT_EQ(GetOperandMinValue('K', 0), -32768);
  EXPECT_EQ(GetOperandMinValue('K', 1), -2147483647);
  EXPECT_EQ(GetOperandMaxValue('D', 2), 0);
  EXPECT_EQ(GetOperandMaxValue('T', 1), 0);
  EXPECT_EQ(GetOperandMaxValue('T', 0), 65535);
  EXPECT_EQ(GetOperandMaxValue('H', 1), 4294967295);
  EXPECT_EQ(GetOperandMaxValue('q', 0), 0);
  // At width 0, D takes the 16-bit minimum, even though its 32-bit minimum is -2147483647.
  EXPECT_EQ(GetOperandTypeMinValue(OpTypeD, 0), -32768);
}

TEST(OperandTypes, OperandAndValueTexts) {
  // X addresses print in octal, so 8 prints as X10 and 15 as X17, while D and B addresses stay
  // decimal. Constants K and P have no address and print as a blank.
  EXPECT_EQ(FormatOperand('X', 8), "X10");
  EXPECT_EQ(FormatOperand('X', 15), "X17");
  EXPECT_EQ(FormatOperand('D', 100), "D100");
  EXPECT_EQ(FormatOperand('B', 7), "B7");
  EXPECT_EQ(FormatOperand('K', 12), " ");
  EXPECT_EQ(FormatOperand('P', 1), " ");

  // H values print as upper-case hex with at least two digits. The value -1 is read as 32 unsigned
  // bits and prints as FFFFFFFF.
  EXPECT_EQ(OperandValueToStr('H', 255), "FF");
  EXPECT_EQ(OperandValueToStr('H', 5), "05");
  EXPECT_EQ(OperandValueToStr('H', 4660), "1234");
  EXPECT_EQ(OperandValueToStr('H', -1), "FFFFFFFF");
  // An unknown letter prints a blank, but NUL prints the value in decimal. X values print in octal
  // (15 as "17"), and D and A values in decimal.
  EXPECT_EQ(OperandValueToStr('Z', 5), " ");
  EXPECT_EQ(OperandValueToStr('\0', -7), "-7");
  EXPECT_EQ(OperandValueToStr('K', -2147483647), "-2147483647");
  EXPECT_EQ(OperandValueToStr('X', 15), "17");
  EXPECT_EQ(OperandValueToStr('A', 0), "0");
  EXPECT_EQ(OperandValueToStr('D', 361), "361");

  // Only states 0, 2, 3 and 4 have names; 1, 5 and any other value print "?".
  EXPECT_EQ(SignalStateToStr(0), "L");
  EXPECT_EQ(SignalStateToStr(1), "?");
  EXPECT_EQ(SignalStateToStr(2), "H");
  EXPECT_EQ(SignalStateToStr(3), "HF");
  EXPECT_EQ(SignalStateToStr(4), "LF");
  EXPECT_EQ(SignalStateToStr(5), "?");
}

// F constants print in fixed notation, so the text always fits the assembler's character set.
TEST(OperandTypes, FloatTextIsFixedAndShortest) {
  // Passes each float as the int32 bit pattern that an F operand stores.
  const auto f = [](float v) { return OperandValueToStr('F', static_cast<int32_t>(Bits(v))); };
  EXPECT_EQ(OperandValueToStr('F', 0x3FC00000), "1.5");
  EXPECT_EQ(f(1.0f), "1");
  EXPECT_EQ(f(-1.5f), "-1.5");
  EXPECT_EQ(f(0.1f), "0.1");
  EXPECT_EQ(f(0.0f), "0");
  EXPECT_EQ(f(-0.0f), "-0");
  // A whole number has as many digits as its size needs; the closest such text is chosen.
  EXPECT_EQ(f(1e20f), "100000002004087734272");
  EXPECT_EQ(f(16777216.0f), "16777216");
  EXPECT_EQ(f(1e-5f), "0.00001");
  // The smallest denormal float, whose text is checked only for a leading "0." and no exponent or
  // sign.
  const std::string tiny = f(std::bit_cast<float>(uint32_t{1}));
  EXPECT_EQ(tiny.find_first_not_of("0.123456789"), std::string::npos) << tiny;
  EXPECT_EQ(tiny.substr(0, 2), "0.");
}

TEST(OperandTypes, SlotCheckAgainstInstructionSlots) {
  const TWithModel model;
  // LD slot 1 takes X from 0 to 127, so 128 and -1 fail, and it refuses D altogether.
  EXPECT_TRUE(CheckSingleOperand(Op(OpTypeX, 127), 1, Code("LD")));
  EXPECT_FALSE(CheckSingleOperand(Op(OpTypeX, 128), 1, Code("LD")));
  EXPECT_FALSE(CheckSingleOperand(Op(OpTypeX, -1), 1, Code("LD")));
  EXPECT_FALSE(CheckSingleOperand(Op(OpTypeD, 0), 1, Code("LD")));
  // MOV slot 1 takes K from -2147483647 to 2147483647 and H from 0 to 4294967295; a value one step
  // past either end fails.
  EXPECT_TRUE(CheckSingleOperand(Op(OpTypeK, 2147483647), 1, Code("MOV")));
  EXPECT_FALSE(CheckSingleOperand(Op(OpTypeK, -2147483648LL), 1, Code("MOV")));
  EXPECT_TRUE(CheckSingleOperand(Op(OpTypeH, 4294967295LL), 1, Code("MOV")));
  EXPECT_FALSE(CheckSingleOperand(Op(OpTypeH, 4294967296LL), 1, Code("MOV")));
  // Both P (as a bare number) and CJ (as a P operand) accept 0 to 31 in slot 1.
  EXPECT_TRUE(CheckSingleOperand(Op(OpTypeEmpty, 31), 1, Code("P")));
  EXPECT_FALSE(CheckSingleOperand(Op(OpTypeEmpty, 32), 1, Code("P")));
  EXPECT_TRUE(CheckSingleOperand(Op(OpTypeP, 31), 1, Code("CJ")));
  EXPECT_FALSE(CheckSingleOperand(Op(OpTypeP, 32), 1, Code("CJ")));
  // A Null operand fails in any slot.
  EXPECT_FALSE(CheckSingleOperand(Op(OpTypeNull, 0), 1, Code("LD")));
  EXPECT_FALSE(CheckSingleOperand(Op(OpTypeNull, 0), 1, Code("P")));
  // A slot the instruction does not use.
  EXPECT_FALSE(CheckSingleOperand(Op(OpTypeD, 0), 3, Code("MOV")));
  // CheckOperandValue tests a whole kind row's MaxIndex against the slot: D up to 391 fits MOV
  // slot 2, but 392 does not.
  TOperand holder;
  holder.OpType = OpTypeD;
  holder.MaxIndex = 391;
  EXPECT_TRUE(CheckOperandValue(holder, 2, Code("MOV")));
  holder.MaxIndex = 392;
  EXPECT_FALSE(CheckOperandValue(holder, 2, Code("MOV")));
}

TEST(OperandTypes, SlotNumberOutsideOneToFourIsRefused) {
  const TWithModel model;
  const auto table = InstructionTable();
  for (const TInstructions &row : *table) {
    // Code word 0 is skipped because it stands for no instruction.
    if (row.Code == 0) continue;
    // Slots are numbered 1 to 4, so 0, 5 and -1 fail for every instruction and every kind.
    for (int slot : {0, 5, -1}) {
      EXPECT_FALSE(CheckSingleOperand(Op(OpTypeK, 0), slot, row.Code)) << row.Name;
      EXPECT_FALSE(CheckSingleOperand(Op(OpTypeEmpty, 0), slot, row.Code)) << row.Name;
    }
  }
}

TEST(OperandTypes, InterruptionNumbersFollowTheModel) {
  const TWithModel model;
  const uint16_t i = Code("I");
  // The samples bracket the accepted bands 0–100, 1000–1007 and 2000–2001; each number just
  // outside a band, and -1, fails.
  for (int64_t n : {0, 1, 50, 100, 1000, 1007, 2000, 2001})
    EXPECT_TRUE(CheckSingleOperand(Op(OpTypeEmpty, n), 1, i)) << n;
  for (int64_t n : {101, 500, 999, 1008, 1999, 2002, -1})
    EXPECT_FALSE(CheckSingleOperand(Op(OpTypeEmpty, n), 1, i)) << n;
  // An unknown code word takes the kind's own range.
  EXPECT_TRUE(CheckSingleOperand(Op(OpTypeX, 127), 1, 0x1234));
  EXPECT_FALSE(CheckSingleOperand(Op(OpTypeX, 128), 1, 0x1234));
  EXPECT_TRUE(CheckSingleOperand(Op(OpTypeD, 5), 9, 0x1234));
}

TEST(OperandTypes, InterruptionCheckWithoutModel) {
  SetInterruptionProvider(nullptr);
  // No model: its "I" code word reads as 0 and it has no kinds, so only the slot range holds
  // for "I", and the code word 0 (an unknown instruction) admits nothing.
  EXPECT_TRUE(CheckSingleOperand(Op(OpTypeEmpty, 500), 1, Code("I")));
  EXPECT_TRUE(CheckSingleOperand(Op(OpTypeEmpty, 2001), 1, Code("I")));
  EXPECT_FALSE(CheckSingleOperand(Op(OpTypeEmpty, 2002), 1, Code("I")));
  // The unknown code word now fails, while a known instruction such as LD is unaffected.
  EXPECT_FALSE(CheckSingleOperand(Op(OpTypeX, 1), 1, 0x1234));
  EXPECT_TRUE(CheckSingleOperand(Op(OpTypeX, 1), 1, Code("LD")));
}

TEST(OperandTypes, InterruptionKindsMatchByMnemonic) {
  struct TOtherModel : IInterruptionProvider {
    uint16_t InterruptionInstructionCode() const override { return 0x6031; }
    const std::vector<TInterruptionRange> &InterruptionRanges() const override { return Ranges; }
    std::vector<TInterruptionRange> Ranges = {{"EI", 0, 2001}, {"I", 5, 6}};
  };
  SetInterruptionProvider(std::make_shared<TOtherModel>());
  EXPECT_FALSE(CheckSingleOperand(Op(OpTypeEmpty, 4), 1, GetInstructionCode("I")));
  EXPECT_TRUE(CheckSingleOperand(Op(OpTypeEmpty, 6), 1, GetInstructionCode("I")));
  // Clears the custom provider so that later tests do not check against its bands.
  SetInterruptionProvider(nullptr);
}
