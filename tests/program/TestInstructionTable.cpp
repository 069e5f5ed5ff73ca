/*
 * Checks the run-time instruction table against the constant instruction set, its families and the
 * cell kinds. It covers row order, code-word bits, groups and roles, operand slots, stored
 * descriptions, lookups, defaults, cell counts, grid reading and a rebuild under a concurrent
 * reader. The helpers read through one table kept on first use. Most tests pin rows by index,
 * which holds only with the reordering checked in RowOrderAgainstInstructionSet. The last test
 * rebuilds the global table while another thread decodes, and Table() keeps reading the table it
 * first got.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <set>
#include <thread>

#include "Commands.h"
#include "CommandsTable.h"
#include "LadderPlainGrid.h"

namespace {

// The function-local static keeps the first table obtained. Later rebuilds by FillInstructionTable
// install new tables without changing what Table() returns.
const TInstructionTable &Table() {
  static const auto table = InstructionTable();
  return *table;
}

// A name missing from the table yields a row with code 0. The base lookups at 407 and 427 skip on
// that value.
const TInstructions &Row(std::string_view name) { return FindInstructionByName(Table(), name); }

// The kind letters of a slot in their order ("KHTCABD"); "#" for the bare label number.
std::string Letters(const TInstructionOperand &slot) {
  std::string text;
  for (const TOperand &e : slot.Types) text += e.OpType == OpTypeEmpty ? '#' : OperandTypeToChar(e.OpType);
  return text;
}

// Linear scan over the cached table; -1 when no row has the name.
int RowIndex(std::string_view name) {
  for (std::size_t i = 0; i < Table().size(); ++i)
    if (Table()[i].Name == name) return static_cast<int>(i);
  return -1;
}

} // namespace

TEST(InstructionTable, SizesAndUniqueness) {
  // Both the built table and the constant set hold 241 rows.
  ASSERT_EQ(Table().size(), 241u);
  ASSERT_EQ(InstructionSet.size(), 241u);
  std::set<std::string> names;
  std::set<uint16_t> codes;
  for (const TInstructions &row : Table()) {
    // Names and code words must be unique inside each list.
    EXPECT_TRUE(names.insert(row.Name).second) << row.Name;
    EXPECT_TRUE(codes.insert(row.Code).second) << row.Name;
  }
  std::set<std::string_view> setNames;
  std::set<uint16_t> setCodes;
  for (const TInstructionSetRow &row : InstructionSet) {
    EXPECT_TRUE(setNames.insert(row.Name).second) << row.Name;
    EXPECT_TRUE(setCodes.insert(row.Code).second) << row.Name;
  }
  // The code-word sets must be equal, so building the table neither adds nor drops a code word.
  EXPECT_EQ(codes, setCodes);
}

// The run-time table is the constant set's order with the remainder and date instructions
// moved to the end; every row takes its code word and cell kind from the set.
TEST(InstructionTable, RowOrderAgainstInstructionSet) {
  std::vector<std::string_view> expected;
  for (const TInstructionSetRow &row : InstructionSet) expected.push_back(row.Name);
  EXPECT_EQ(expected[108], "MOD");
  EXPECT_EQ(expected[111], "DMODP");
  EXPECT_EQ(expected[171], "DRD");
  EXPECT_EQ(expected[174], "DWRP");
  // Two runs of four rows leave the set order: 108–111 (MOD to DMODP) and 171–174 (DRD to DWRP).
  // They are appended in that order.
  std::vector<std::string_view> moved(expected.begin() + 108, expected.begin() + 112);
  moved.insert(moved.end(), expected.begin() + 171, expected.begin() + 175);
  // The later range is erased first so the indices of the earlier range are still valid when it is
  // erased.
  expected.erase(expected.begin() + 171, expected.begin() + 175);
  expected.erase(expected.begin() + 108, expected.begin() + 112);
  expected.insert(expected.end(), moved.begin(), moved.end());
  ASSERT_EQ(expected.size(), Table().size());
  // Each row's code and cell kind must equal what the set gives for the same name, not just the
  // same name at the same place.
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(Table()[i].Name, expected[i]) << i;
    EXPECT_EQ(Table()[i].Code, GetInstructionCode(expected[i])) << i;
    EXPECT_EQ(Table()[i].CellKind, GetInstructionCellKind(expected[i])) << i;
  }
  // Worked through: 241 rows less the 8 moved leaves 233, so the moved rows land at 233–240. That
  // gives MOD at 233, DRD at 237 and DWRP at 240. Rows before 108 keep their index, such as P at
  // 37.
  EXPECT_EQ(RowIndex("MOD"), 233);
  EXPECT_EQ(RowIndex("DRD"), 237);
  EXPECT_EQ(RowIndex("DWRP"), 240);
  EXPECT_EQ(RowIndex("LD&"), 167);
  EXPECT_EQ(RowIndex("SPIN"), 221);
  EXPECT_EQ(RowIndex("P"), 37);
}

// The families name each member's code word and the cell kind a second time, as the table of
// the instruction set reads; both copies must agree with the instruction set itself.
TEST(InstructionTable, FamiliesAgreeWithInstructionSet) {
  std::map<std::string_view, const TInstructionSetRow *> set;
  // Pointers into InstructionSet, keyed by name, for finding each family member's row.
  for (const TInstructionSetRow &row : InstructionSet) set[row.Name] = &row;
  std::map<uint16_t, std::string_view> cellNames;
  // Cell-kind number to name; family.Cell is a name and is compared against this.
  for (const TCellKind &kind : CellKinds) cellNames[kind.Kind] = kind.Name;
  std::size_t members = 0;
  for (const TInstructionFamily &family : InstructionFamilies) {
    for (const TFamilyMember &member : family.Members) {
      // An empty name ends the family's member list.
      if (member.Name.empty()) break;
      ++members;
      const auto it = set.find(member.Name);
      ASSERT_NE(it, set.end()) << member.Name;
      EXPECT_EQ(member.Code, it->second->Code) << member.Name;
      EXPECT_EQ(family.Cell, cellNames[static_cast<uint8_t>(it->second->CellKind)]) << member.Name;
    }
  }
  // The members counted over all families must equal the size of the instruction set.
  EXPECT_EQ(members, InstructionSet.size());
}

TEST(InstructionTable, CodeWordBits) {
  for (const TInstructions &row : Table()) {
    // Bit 11 (0x0800) is the impulse flag, bit 12 (0x1000) the double-word flag and bits 13–15 the
    // class. Example: DMOVP 0x3818 = 0x2000 + 0x1000 + 0x0800 + 0x18, so class 1, double word and
    // impulse, as 551–554 also check.
    EXPECT_EQ(row.Impulse, (row.Code & 0x0800) != 0) << row.Name;
    EXPECT_EQ(row.DWord, (row.Code & 0x1000) != 0) << row.Name;
    EXPECT_EQ(row.InstrClass, row.Code >> 13) << row.Name;
  }
  EXPECT_EQ(Row("OUT").InstrClass, 1);
  EXPECT_EQ(Row("LD").InstrClass, 2);
  EXPECT_EQ(Row("END").InstrClass, 3);
  EXPECT_EQ(Row("NOP").InstrClass, 4);
  // LDF has the impulse bit though its name does not end in P. DECMP starts with D but has no
  // double-word bit.
  EXPECT_TRUE(Row("LDF").Impulse);
  EXPECT_FALSE(Row("DECMP").DWord);
}

TEST(InstructionTable, ImpulseFormsSetBitEleven) {
  // The edge contacts are named like impulse forms but have code words of their own.
  const std::set<std::string> edgeContacts = {"LDP", "ANDP", "ORP"};
  int pairs = 0;
  for (const TInstructions &row : Table()) {
    // Names shorter than two letters are skipped, so P itself is never split. The edge contacts
    // are excluded by name.
    if (row.Name.size() < 2 || row.Name.back() != 'P' || edgeContacts.count(row.Name)) continue;
    const TInstructions &base = Row(row.Name.substr(0, row.Name.size() - 1));
    if (base.Code == 0) continue;
    // An impulse form is its base with bit 11 added, and the base must lack that bit. Example:
    // MOVP 0x2818 pairs with a MOV of 0x2018.
    EXPECT_EQ(row.Code, base.Code | 0x0800) << row.Name;
    EXPECT_EQ(base.Code & 0x0800, 0) << base.Name;
    ++pairs;
  }
  EXPECT_EQ(pairs, 75);
  // The edge contacts have bit 11 but are not their base plus it: LD is 0x4061, so LD | 0x0800
  // would be 0x4861, not 0x4821.
  EXPECT_EQ(Row("LDP").Code, 0x4821);
  EXPECT_EQ(Row("ANDP").Code, 0x4825);
  EXPECT_EQ(Row("ORP").Code, 0x4806);
  EXPECT_EQ(Row("ORF").Code, 0x4826);
}

TEST(InstructionTable, DoubleWordFormsSetBitTwelve) {
  // "DI" is not a form of "I"; "DAND" and "DOR" (and their impulse forms) are the 32-bit
  // forms of "WAND" and "WOR".
  const std::set<std::string> notForms = {"DI", "DAND", "DANDP", "DOR", "DORP"};
  int pairs = 0;
  for (const TInstructions &row : Table()) {
    if (row.Name.size() < 2 || row.Name.front() != 'D' || notForms.count(row.Name)) continue;
    // The base name is the row's name without its leading D. A missing base reads as code 0 and
    // the row is skipped.
    const TInstructions &base = Row(row.Name.substr(1));
    if (base.Code == 0) continue;
    // Same rule as for impulse forms, with bit 12: the 32-bit form is the base plus 0x1000, and
    // the base lacks the bit.
    EXPECT_EQ(row.Code, base.Code | 0x1000) << row.Name;
    EXPECT_EQ(base.Code & 0x1000, 0) << base.Name;
    ++pairs;
  }
  EXPECT_EQ(pairs, 74);
  EXPECT_EQ(Row("DAND").Code, Row("WAND").Code | 0x1000);
  EXPECT_EQ(Row("DOR").Code, Row("WOR").Code | 0x1000);
  EXPECT_EQ(Row("DANDP").Code, Row("WANDP").Code | 0x1000);
  // DI 0x8013 shifted right by 13 gives class 4, with bit 12 clear.
  EXPECT_EQ(Row("DI").Code, 0x8013);
  EXPECT_EQ(Row("DI").Description, "Disable interruptions");
  const std::set<std::string> decrementAndDecode = {"DEC", "DECP", "DECO", "DECOP"};
  for (const TInstructions &row : Table()) {
    // Apart from the four decrement and decode names, rows whose name starts with DE have no
    // double-word bit (DECMP, checked at 397, is one).
    if (row.Name.starts_with("DE") && !decrementAndDecode.count(row.Name)) {
      EXPECT_FALSE(row.DWord) << row.Name;
    }
  }
}

TEST(InstructionTable, GroupsAndRoles) {
  std::map<int, int> perGroup;
  for (const TInstructions &row : Table()) ++perGroup[row.Group];
  // The counts add up to 241. Group 12 holds one row, the Unknown row at index 0.
  const std::map<int, int> expected = {{0, 29}, {1, 7},  {2, 3},  {3, 24}, {4, 56}, {5, 8}, {6, 14},
                                       {7, 24}, {8, 9}, {9, 18}, {10, 36}, {11, 12}, {12, 1}};
  EXPECT_EQ(perGroup, expected);
  EXPECT_EQ(Table()[0].Group, 12);
  EXPECT_EQ(InstructionGroupCaptions[0], "Basic commands");
  EXPECT_EQ(InstructionGroupCaptions[11], "Stepper motor control");

  std::map<int, std::set<std::string>> byRole;
  for (const TInstructions &row : Table())
    if (row.LDKind <= 3 || row.LDKind == 5 || row.LDKind == 6 || row.LDKind == 7 || row.LDKind == 8)
      byRole[row.LDKind].insert(row.Name);
  // The Unknown row shares role 0 with the LD contacts.
  EXPECT_EQ(byRole[0], (std::set<std::string>{"Unknown", "LD", "LDI", "LDP", "LDF"}));
  EXPECT_EQ(byRole[1], (std::set<std::string>{"AND", "ANI", "ANDP", "ANDF"}));
  EXPECT_EQ(byRole[2], (std::set<std::string>{"OR", "ORI", "ORP", "ORF"}));
  EXPECT_EQ(byRole[3], (std::set<std::string>{"ANB", "ORB", "MPS", "MRD", "MPP"}));
  EXPECT_EQ(byRole[5], (std::set<std::string>{"OUT"}));
  EXPECT_EQ(byRole[6], (std::set<std::string>{"NOP"}));
  EXPECT_EQ(byRole[7], (std::set<std::string>{"INV"}));
  EXPECT_EQ(byRole[8], (std::set<std::string>{"P", "I"}));
}

TEST(InstructionTable, ComparisonContactsAndStepperCommands) {
  // Rows 167–220 are the 54 comparison contacts, from LD& on. Each has two operands S1 and S2 and
  // starts a comparison cell.
  for (int i = 167; i <= 220; ++i) {
    const TInstructions &row = Table()[i];
    EXPECT_EQ(GetOperandCount(row), 2) << row.Name;
    EXPECT_EQ(row.Operand1.Role, "S1");
    EXPECT_EQ(row.Operand2.Role, "S2");
    EXPECT_EQ(Letters(row.Operand1), "KHXYMTCABD") << row.Name;
    EXPECT_EQ(Letters(row.Operand2), "KHXYMTCABD") << row.Name;
    EXPECT_EQ(row.CellKind, ckTransStart);
    // Rows 167–172 and 185–196 have role 9, rows 173–178 and 197–208 role 10, and the rest
    // (179–184, 209–220) role 11. That makes 18 rows in each role.
    EXPECT_EQ(row.LDKind, i <= 172 || (i >= 185 && i <= 196) ? 9 : (i <= 178 || (i >= 197 && i <= 208)) ? 10 : 11)
        << row.Name;
  }
  // Rows 221–232 are the twelve commands of group 11 (SPIN is at 221), none taking an operand.
  for (int i = 221; i <= 232; ++i) {
    EXPECT_EQ(GetOperandCount(Table()[i]), 0) << Table()[i].Name;
    EXPECT_EQ(Table()[i].Group, 11);
  }
}

TEST(InstructionTable, RowsWithoutSlots) {
  std::set<std::string> none;
  for (const TInstructions &row : Table())
    if (GetOperandCount(row) == 0) {
      none.insert(row.Name);
      // A row without operands also has no role or description on its first slot.
      EXPECT_TRUE(row.Operand1.Role.empty() && row.Operand1.Description.empty()) << row.Name;
    }
  const std::set<std::string> expected = {"Unknown", "INV",   "ANB",   "ORB",     "MPS",    "MRD",     "MPP",
                                          "SRET",    "IRET",  "EI",    "DI",      "FEND",   "NEXT",    "NOP",
                                          "END",     "SPIN",  "SPINP", "TORQUE",  "TORQUEP", "HSTOP",  "HSTOPP",
                                          "HHIZ",    "HHIZP", "SSTOP", "SSTOPP",  "SHIZ",    "SHIZP"};
  EXPECT_EQ(none, expected);
  // Used slots always come first.
  for (const TInstructions &row : Table())
    for (int n = GetOperandCount(row) + 1; n <= 4; ++n) EXPECT_TRUE(row.Operand(n).Types.empty()) << row.Name;
}

TEST(InstructionTable, LabelAndJumpSlots) {
  const TInstructions &p = Row("P");
  ASSERT_EQ(p.Operand1.Types.size(), 1u);
  EXPECT_EQ(p.Operand1.Types[0].OpType, OpTypeEmpty);
  EXPECT_EQ(p.Operand1.Types[0].MinIndex, 0);
  EXPECT_EQ(p.Operand1.Types[0].MaxIndex, 31);
  EXPECT_EQ(p.Operand1.Role, "");
  EXPECT_EQ(p.Operand1.Description, "Transition point");
  const TInstructions &i = Row("I");
  ASSERT_EQ(i.Operand1.Types.size(), 1u);
  EXPECT_EQ(i.Operand1.Types[0].OpType, OpTypeEmpty);
  EXPECT_EQ(i.Operand1.Types[0].MaxIndex, 2001);
  EXPECT_EQ(i.Operand1.Description, "interruption point");
  for (const char *name : {"CJ", "CJP", "CALL", "CALLP"}) {
    const TInstructions &row = Row(name);
    ASSERT_EQ(row.Operand1.Types.size(), 1u);
    // The jump and call slot takes a P operand whose top index is 31, the same as the P label's
    // range.
    EXPECT_EQ(row.Operand1.Types[0].OpType, OpTypeP);
    EXPECT_EQ(row.Operand1.Types[0].MaxIndex, 31);
    EXPECT_EQ(row.Group, 1);
  }
}

TEST(InstructionTable, RowsFieldByField) {
  // Rows are pinned at fixed indices (1, 51, 44, 233, 240, 0). A reordering of the table fails
  // here even if every name is still present.
  const TInstructions &ld = Table()[1];
  EXPECT_EQ(ld.Name, "LD");
  EXPECT_EQ(ld.Code, 0x4061);
  EXPECT_FALSE(ld.Impulse);
  EXPECT_FALSE(ld.DWord);
  EXPECT_EQ(ld.InstrClass, 2);
  EXPECT_EQ(ld.Description, "NO contact");
  EXPECT_EQ(ld.CellKind, ckLD);
  EXPECT_EQ(ld.LDKind, 0);
  EXPECT_EQ(ld.Group, 0);
  EXPECT_EQ(ld.Operand1.Role, "S1");
  EXPECT_EQ(ld.Operand1.Description, "Contact name");
  // The operand letters are checked first because x reads Types[0] and needs the X kind to come
  // first.
  ASSERT_EQ(Letters(ld.Operand1), "XYMTC");
  const TOperand &x = ld.Operand1.Types[0];
  EXPECT_EQ(x.Letter, "X");
  EXPECT_EQ(x.MinIndex, 0);
  EXPECT_EQ(x.MaxIndex, 127);
  EXPECT_TRUE(x.Enabled);
  EXPECT_EQ(x.MaxValue16, 0);
  EXPECT_EQ(x.MinValue32, 0);

  const TInstructions &dmovp = Table()[51];
  EXPECT_EQ(dmovp.Name, "DMOVP");
  EXPECT_EQ(dmovp.Code, 0x3818);
  EXPECT_TRUE(dmovp.Impulse);
  EXPECT_TRUE(dmovp.DWord);
  EXPECT_EQ(dmovp.InstrClass, 1);
  EXPECT_EQ(dmovp.Description, "Data transfer (impulse) - 32-bit command");
  EXPECT_EQ(dmovp.CellKind, ckInstrStart);
  EXPECT_EQ(dmovp.LDKind, 4);
  EXPECT_EQ(dmovp.Group, 3);
  EXPECT_EQ(Letters(dmovp.Operand1), "KHFXYMTCABD");
  EXPECT_EQ(dmovp.Operand1.Role, "S");
  EXPECT_EQ(dmovp.Operand1.Description, "Source");
  EXPECT_EQ(Letters(dmovp.Operand2), "YMTCABD");
  EXPECT_EQ(dmovp.Operand2.Role, "D");
  EXPECT_EQ(dmovp.Operand2.Description, "Destination");
  // D's top index is 391, the same value that MakeOperandsArr gives at 768.
  EXPECT_EQ(dmovp.Operand2.Types.back().MaxIndex, 391);

  const TInstructions &zcp = Table()[44];
  EXPECT_EQ(zcp.Name, "ZCP");
  EXPECT_EQ(GetOperandCount(zcp), 4);
  EXPECT_EQ(zcp.Operand3.Role, "S");
  EXPECT_EQ(zcp.Operand3.Description, "Comparison value");
  EXPECT_EQ(zcp.Operand4.Role, "D");
  EXPECT_EQ(Letters(zcp.Operand4), "YM");
  EXPECT_EQ(zcp.Operand4.Description, "Comparison result");

  const TInstructions &mod = Table()[233];
  EXPECT_EQ(mod.Name, "MOD");
  EXPECT_EQ(mod.Code, 0x22E8);
  EXPECT_EQ(mod.Group, 4);
  // Descriptions are compared exactly as the table stores them.
  EXPECT_EQ(mod.Operand3.Description, "Demainder of division");
  EXPECT_EQ(mod.Description, "Remainder of the division");

  const TInstructions &dwrp = Table()[240];
  EXPECT_EQ(dwrp.Name, "DWRP");
  EXPECT_EQ(dwrp.Code, 0x2A3A);
  EXPECT_EQ(dwrp.Operand1.Role, "S");
  EXPECT_EQ(dwrp.Operand1.Description, "Sourcet");
  EXPECT_EQ(dwrp.Description, "Writing date data   (impulse)");
  EXPECT_EQ(dwrp.Group, 8);

  const TInstructions &unknown = Table()[0];
  EXPECT_EQ(unknown.Name, "Unknown");
  EXPECT_EQ(unknown.Code, 0);
  EXPECT_EQ(unknown.CellKind, ckHLine);
  EXPECT_EQ(unknown.LDKind, 0);
  EXPECT_EQ(unknown.Group, 12);
  EXPECT_EQ(unknown.Description, "Unknown");

  const TInstructions &pwm = Row("PWM");
  EXPECT_EQ(pwm.Operand3.Description, "Output number (Y6 or Y7)");
  EXPECT_EQ(Letters(pwm.Operand3), "Y");
  EXPECT_EQ(Row("ZRST").Operand2.Description, "Reset range- end");
  EXPECT_EQ(Letters(Row("INT").Operand1), "KD");
  EXPECT_EQ(Letters(Row("DEADD").Operand1), "KHFD");
  EXPECT_EQ(Letters(Row("TMR").Operand1), "T");
  EXPECT_EQ(Letters(Row("CNT").Operand1), "C");
}

// Descriptions are shown as they are stored, double and trailing blanks included.
TEST(InstructionTable, DescriptionsKeepTheirSpelling) {
  // Each description is compared byte for byte, blanks and UTF-8 escape sequences included.
  EXPECT_EQ(GetInstructionDescription("AND"), "Series connection - NO contact ");
  EXPECT_EQ(GetInstructionDescription("ANDP"), "Series connection - rising-edge detecton");
  EXPECT_EQ(GetInstructionDescription("SET"), "Set outpt ON (latch)");
  EXPECT_EQ(GetInstructionDescription("ORB"), "Parallel Connection - multiple circuits)");
  EXPECT_EQ(GetInstructionDescription("MPP"),
            "Reads the result of logic operations of MPS, start new branch  MPP and close branching");
  EXPECT_EQ(GetInstructionDescription("INT"), " Floating point to integer");
  EXPECT_EQ(GetInstructionDescription("I"), "Interruption marker ");
  EXPECT_EQ(GetInstructionDescription("DESQRP"), "Floating point square root   (impulse)");
  EXPECT_EQ(GetInstructionDescription("LD&"), "Logic contact closed if S1 & S2 \xE2\x89\xA0 0");
  EXPECT_EQ(GetInstructionDescription("DLD&"), "Logic contact closed if S1 & S2 \xE2\x89\xA0 0,  32-bit command");
  EXPECT_EQ(GetInstructionDescription("OR>="), "Parallel  logic contact closed if  S1 \xE2\x89\xA5 S2");
  EXPECT_EQ(GetInstructionDescription("AND<="), "Series logic contact closed if  S1 \xE2\x89\xA4 S2");
  EXPECT_EQ(GetInstructionDescription("SHIZP"), "Decelerate until full stop and deenergize motor phases   (impulse)");
  EXPECT_EQ(GetInstructionDescription("DRORP"), "Rotate right (impulse) - 32-bit command");
}

TEST(InstructionTable, LookupsByNameAndCode) {
  // Name lookup is exact: a lower-case name or a trailing blank finds nothing and gives the
  // Unknown row with code 0.
  EXPECT_EQ(FindInstructionByName("ld").Name, "Unknown");
  EXPECT_EQ(FindInstructionByName("ld").Code, 0);
  EXPECT_EQ(FindInstructionByName("LD").Code, 0x4061);
  EXPECT_EQ(FindInstructionByName("LD ").Code, 0);
  EXPECT_EQ(FindInstructionByCode(0x2818).Name, "MOVP");
  EXPECT_EQ(FindInstructionByCode(0x1234).Name, "Unknown");
  EXPECT_EQ(GetInstructionCode("XYZ"), 0);
  EXPECT_EQ(GetInstructionCellKind("XYZ"), 0);
  EXPECT_EQ(GetInstructionDescription("XYZ"), "Unknown");
  EXPECT_EQ(GetInstructionCode("LD|"), 0x4224);

  TInstructions row;
  // For an unknown name, InitInstruction keeps the given name but sets code 0, cell kind 0 and the
  // description "Unknown".
  InitInstruction(row, "XYZ");
  EXPECT_EQ(row.Name, "XYZ");
  EXPECT_EQ(row.Code, 0);
  EXPECT_EQ(row.CellKind, 0);
  EXPECT_EQ(row.Description, "Unknown");
  InitInstruction(row, "DCMPP");
  // 0x3A01 has bits 13 (class 1), 12 (double word) and 11 (impulse) set. InitInstruction must
  // derive all three flags from the code word.
  EXPECT_EQ(row.Code, 0x3A01);
  EXPECT_TRUE(row.Impulse);
  EXPECT_TRUE(row.DWord);
  EXPECT_EQ(row.InstrClass, 1);

  // Copies are independent of the table.
  TInstructions copy = FindInstructionByName("MOV");
  // Clearing the copy's slot leaves the table's MOV with two operands.
  copy.Operand1.Types.clear();
  EXPECT_EQ(GetOperandCount(FindInstructionByName("MOV")), 2);
}

TEST(InstructionTable, DefaultInstructions) {
  // The argument is a cell-kind number. Kinds 2–6 give the contacts and OUT, kinds 7–10 all give
  // LD& (kind 7 is TransStart, per 704), 20 gives INV, and the others give Unknown.
  EXPECT_EQ(GetDefaultInstruction(2).Name, "LD");
  EXPECT_EQ(GetDefaultInstruction(3).Name, "LDI");
  EXPECT_EQ(GetDefaultInstruction(4).Name, "OUT");
  EXPECT_EQ(GetDefaultInstruction(5).Name, "LDF");
  EXPECT_EQ(GetDefaultInstruction(6).Name, "LDP");
  for (uint8_t kind = 7; kind <= 10; ++kind) EXPECT_EQ(GetDefaultInstruction(kind).Name, "LD&");
  EXPECT_EQ(GetDefaultInstruction(9).Name, "LD&");
  EXPECT_EQ(GetDefaultInstruction(20).Name, "INV");
  EXPECT_EQ(GetDefaultInstruction(11).Name, "Unknown");
  EXPECT_EQ(GetDefaultInstruction(1).Name, "Unknown");
  EXPECT_EQ(GetDefaultInstruction(0).Name, "Unknown");
}

TEST(InstructionTable, OperandAndCellCounts) {
  EXPECT_EQ(GetOperandCount(Row("ZCP")), 4);
  EXPECT_EQ(GetOperandCount(Row("SPIN")), 0);
  EXPECT_EQ(GetOperandCount(Row("TMR")), 2);
  EXPECT_EQ(GetInstructionCellCount(Row("OUT")), 0); // 255 + 1 wraps
  EXPECT_EQ(GetInstructionCellCount(Row("LD")), 1);
  EXPECT_EQ(GetInstructionCellCount(Row("INV")), 1);
  EXPECT_EQ(GetInstructionCellCount(Row("ANB")), 0);
  // For boxes and comparison contacts the count is operands plus one: ZCP has 4 operands and 5
  // cells, MOV and LD& have 2 and 3.
  EXPECT_EQ(GetInstructionCellCount(Row("ZCP")), 5);
  EXPECT_EQ(GetInstructionCellCount(Row("MOV")), 3);
  EXPECT_EQ(GetInstructionCellCount(Row("LD&")), 3);
  EXPECT_EQ(GetInstructionCellCount(Row("P")), 1);
  EXPECT_EQ(GetInstructionCellCount(Row("END")), 1);
}

TEST(InstructionTable, CellKinds) {
  ASSERT_EQ(CellKinds.size(), 22u);
  // The kinds are found by substring in a cell's layer 0; this fixes the names so that a new
  // name holding "LD" or "OUT" is noticed.
  std::set<std::string_view> names;
  std::set<int> kinds;
  for (const TCellKind &row : CellKinds) {
    names.insert(row.Name);
    kinds.insert(row.Kind);
  }
  EXPECT_EQ(names, (std::set<std::string_view>{"CommonBus", "LD", "LDI", "OUT", "LDF", "LDP", "InstrStart",
                                               "InstrOperand1", "InstrOperand2", "InstrOperand3", "InstrOperand4",
                                               "InstrEnd", "VLine1", "VLine2", "HLine", "TransStart",
                                               "TransOperand1", "TransOperand2", "TransEnd", "Empty", "INV",
                                               "Label"}));
  // 22 distinct numbers with the highest 21, so the kinds use every number from 0 to 21.
  EXPECT_EQ(kinds.size(), 22u);
  EXPECT_EQ(*kinds.rbegin(), 21);
  EXPECT_EQ(CellKinds[15].Kind, 7);
  EXPECT_EQ(CellKinds[15].Name, "TransStart");
  // A number past the list gives an empty name and the image IMG_temp. The image lookup by name is
  // case-sensitive.
  EXPECT_EQ(GetCellKindName(22), "");
  EXPECT_EQ(GetCellKindName(19), "HLine");
  EXPECT_EQ(GetCellImageName(22), "IMG_temp");
  EXPECT_EQ(GetCellImageName(8), "IMG_empty");
  EXPECT_EQ(GetCellImageName(1), "IMG_Common_bus");
  EXPECT_EQ(GetCellImageByKindName("VLine2"), "IMG_Vert_line_part2");
  EXPECT_EQ(GetCellImageByKindName("vline2"), "IMG_temp");
  uint8_t kind = 99;
  // The name must be followed by exactly one semicolon: "HLine;" gives 19, while no semicolon,
  // two, or no name fail.
  EXPECT_TRUE(ParseCellKindName("HLine;", kind));
  EXPECT_EQ(kind, 19);
  kind = 99;
  EXPECT_FALSE(ParseCellKindName("HLine", kind));
  EXPECT_FALSE(ParseCellKindName("HLine;;", kind));
  EXPECT_FALSE(ParseCellKindName(";", kind));
  // A failed parse leaves kind as it was.
  EXPECT_EQ(kind, 99);
  EXPECT_TRUE(ParseCellKindName("VLine1;", kind));
  EXPECT_EQ(kind, 17);
}

TEST(InstructionTable, LineHelpers) {
  // The first word ends at a tab or blank. A leading blank gives an empty word.
  EXPECT_EQ(GetFirstWord("MOV\tK1 D0"), "MOV");
  EXPECT_EQ(GetFirstWord("END"), "END");
  EXPECT_EQ(GetFirstWord(" LD"), "");
  EXPECT_TRUE(IsOutputLine("MOV K1 D0"));
  EXPECT_TRUE(IsOutputLine("OUT Y0"));
  EXPECT_FALSE(IsOutputLine("LD X0"));
  EXPECT_FALSE(IsOutputLine("LD= K1 D0"));
  EXPECT_FALSE(IsOutputLine(""));
  EXPECT_FALSE(IsConditionalInstruction("END"));
  for (const char *name : {"SRET", "IRET", "FOR", "NEXT", "EI", "DI", "END", "FEND", "NOP"})
    EXPECT_FALSE(IsConditionalInstruction(name)) << name;
  EXPECT_TRUE(IsConditionalInstruction("MOV"));
  EXPECT_TRUE(IsConditionalInstruction("MPS"));
  // Only the listed names are excluded: an empty or lower-case name counts as conditional.
  EXPECT_TRUE(IsConditionalInstruction(""));
  EXPECT_TRUE(IsConditionalInstruction("end"));
}

TEST(InstructionTable, CellInstructionFromTheGrid) {
  const TLadderPlainGrid grid = GridFromPicture(R"(
    .|.|.|B,LDI X0|IS DMOV|IS dmov
    .|.|.|B,TS LD>=|T1 K1|V1,OUT Y0
  )");
  // Cells are addressed as (row, column). The lower-case "dmov" is not found, and an operand cell
  // ("T1 K1") gives Unknown.
  EXPECT_EQ(GetCellInstruction(grid, 0, 3).Name, "LDI");
  EXPECT_EQ(GetCellInstruction(grid, 0, 4).Name, "DMOV");
  EXPECT_EQ(GetCellInstruction(grid, 0, 5).Name, "Unknown");
  EXPECT_EQ(GetCellInstruction(grid, 1, 3).Name, "LD>=");
  EXPECT_EQ(GetCellInstruction(grid, 1, 4).Name, "Unknown");
  EXPECT_EQ(GetCellInstruction(grid, 1, 5).Name, "OUT");
  EXPECT_EQ(GetCellInstruction(grid, 0, 0).Name, "Unknown");
  // Outside the grid a cell reads as empty.
  EXPECT_EQ(GetCellInstruction(grid, 2, 3).Name, "Unknown");
  EXPECT_EQ(GetCellInstruction(grid, 0, 6).Name, "Unknown");
  EXPECT_EQ(GetCellInstruction(grid, -1, 0).Name, "Unknown");
}

TEST(InstructionTable, BuildingPieces) {
  TInstructionOperand slot;
  MakeOperandsArr({}, slot);
  EXPECT_TRUE(slot.Types.empty());
  MakeOperandsArr({OpTypeK, OpTypeD}, slot);
  ASSERT_EQ(slot.Types.size(), 2u);
  EXPECT_EQ(slot.Types[1].Letter, "D");
  EXPECT_EQ(slot.Types[1].MaxIndex, 391);
  EXPECT_EQ(slot.Types[1].MaxValue16, 0);
  // The kinds come from OperandTypes with their limits, such as K's lowest index -2147483647 and
  // D's highest index 391.
  EXPECT_EQ(slot.Types[0].MinIndex, -2147483647);
  slot.Role = "S";
  TInstructions row;
  TInstructionOperand empty;
  row.Operand3.Types = {OperandTypes[OpTypeX]};
  SetInstructionOperands(slot, empty, empty, empty, row);
  EXPECT_EQ(row.Operand1.Types.size(), 2u);
  // Only the types are copied into the row: Operand1.Role stays empty although the source slot's
  // role is "S".
  EXPECT_EQ(row.Operand1.Role, "");
  EXPECT_EQ(row.Operand3.Types.size(), 1u); // an empty source leaves the slot as it is
}

// Every build gives the same content, and a new table replaces the old one whole: a thread
// that decodes meanwhile always sees a complete table.
TEST(InstructionTable, RebuildWhileAnotherThreadLooksUp) {
  // InstructionTable returns the installed table. BuildInstructionTable makes a new one, and the
  // loop below compares it with the installed one row by row.
  const auto before = InstructionTable();
  const auto fresh = BuildInstructionTable();
  ASSERT_EQ(fresh->size(), before->size());
  for (std::size_t i = 0; i < fresh->size(); ++i) {
    EXPECT_EQ((*fresh)[i].Name, (*before)[i].Name);
    EXPECT_EQ(GetOperandCount((*fresh)[i]), GetOperandCount((*before)[i]));
  }
  TStrToPort bytes;
  // The line is assembled once. The reader then decodes the same bytes on every pass.
  ASSERT_EQ(AssembleILLine("MOV K100 D10", bytes), AsmOk);
  std::atomic<bool> stop{false};
  std::atomic<int> failures{0};
  std::thread reader([&] {
    while (!stop) {
      TSingleInstruction decoded;
      // Each pass checks decoding, a by-code lookup and the row found. Any failure during the
      // rebuilds is counted atomically.
      if (!DecodeStrToPort(bytes, decoded) || decoded.Name != "MOV" || FindInstructionByCode(0x2818).Name != "MOVP")
        ++failures;
    }
  });
  // Fifty rebuilds run while the reader loops. Setting stop and joining ensure the count is final
  // before it is read.
  for (int i = 0; i < 50; ++i) FillInstructionTable();
  stop = true;
  reader.join();
  EXPECT_EQ(failures, 0);
  // After the rebuilds the installed table is a different object from the one taken at the start,
  // still with 241 rows.
  EXPECT_NE(InstructionTable(), before);
  EXPECT_EQ(InstructionTable()->size(), 241u);
}
