// "KOVA-Tovi ver.2", the first driver model. Its register map is the drivers' wire interface;
// the later models start from it. Also the steps the other model builders share.
#include <array>
#include <string_view>
#include <utility>

#include "DeviceModels.h"

namespace {

// One row of a register map as the driver documentation lists it.
struct TRegisterMapRow {
  // The row's name, copied to DC.Name. Every lookup goes by this text, and it is empty only in row
  // 0.
  std::string_view Register;
  // Copied to DC.Func, the function code the request goes out with. Rows that share an address may
  // differ only in it, as GET_MICRO (3) and SET_MICRO (6) do at 0x5009.
  uint8_t Fn;
  // First address of the request, copied to DC.Address. BuildSettingsReadList adds the breakpoint
  // index to it for the breakpoint-line reads.
  uint16_t Address;
  // How many items the request covers, copied to DC.Count: 2 in each row with Bits 32, 8 for the
  // Y0..Y7 and X0..X7 rows, 123 for the two RW sector rows, and 0 in the EMPTY row and
  // LAST_ADDRESS_FOR_RW_SECTOR.
  uint8_t Cnt;
  // Access kind, one of the R, C and W aliases below, copied to Access.
  uint8_t Acc;
  // Group number, 0 to 7 in every row, copied to Group.
  uint8_t Grp;
  // Lowest accepted value, copied to MinValue. SetCurrentLimits overwrites it in the eight
  // phase-current rows of the stronger models.
  int32_t Min;
  // Highest accepted value. In each CMD_ row except CMD_MOVE_RUN, Min, Max and Default are the
  // same command number, e.g. 4 for CMD_GOHOME and 10 for CMD_GOUNTIL_FRONT_RELEASE.
  int32_t Max;
  // Copied to DC.Value. The read-list entries that ReadEntry builds carry 0 instead.
  int32_t Default;
  // Parameter number shared by a GET_/SET_ pair, e.g. 1 for both MAX SPEED rows. Every row from
  // GET_RUN_STOP on shares 23, and 0 appears only in row 0, which ReadEntry takes as no row.
  uint8_t Id;
  // The D operand number, e.g. 376 in each CMD_ row and 366 in both MICRO rows, which
  // FillRegisterTexts names as D376 and D366.
  int32_t D; // 0: no D operand
  // Width of the value in bits: 1, 16 or 32, or 0 in the EMPTY row, GET_ERROR_CODES and the three
  // RW sector rows. The GET and SET rows of one parameter may differ, as SET_DIR (1) and GET_DIR
  // (16) do.
  int32_t Bits;
  // Label and long text, copied as they stand. Both are empty in the rows from SET_ASCII to
  // CLR_ERRORS, except TORQUE.
  std::string_view Caption;
  std::string_view Description;
};

// One-letter aliases of the access kinds, so each table row stays on one line; they are the only
// values the Acc column holds.
constexpr uint8_t R = AccessRead;
constexpr uint8_t C = AccessCommand;
constexpr uint8_t W = AccessWrite;

// clang-format off

// Register, Fn, Address, Cnt, Acc, Grp, Min, Max, Default, Id, D, Bits, Caption, Description.
// Lookups take the first match, so the order matters. Row 0 is the EMPTY row.
constexpr std::array<TRegisterMapRow, 114> ToviV2RegisterMap = {{
    /*  0 */ {"",                            0, 0x0000,   0, R, 6,           0,          0,      0,  0,   0,  0, "EMPTY", ""},
    /*  1 */ {"SET_MAX_SPEED",              16, 0x5000,   2, W, 0,           8,     120000,    100,  1, 357, 32, "MAX SPEED", "Maximum speed, puls/sec"},
    /*  2 */ {"GET_MAX_SPEED",               3, 0x5000,   2, R, 0,           8,     120000,    100,  1, 357, 32, "MAX SPEED", "Maximum speed, puls/sec"},
    /*  3 */ {"SET_MIN_SPEED",              16, 0x5002,   2, W, 0,           8,     120000,    100,  2, 359, 32, "MIN SPEED", "Minimum speed, puls/sec"},
    /*  4 */ {"GET_MIN_SPEED",               3, 0x5002,   2, R, 0,           8,     120000,    100,  2, 359, 32, "MIN SPEED", "Minimum speed, puls/sec"},
    /*  5 */ {"SET_CMINSPEED",               6, 0x5016,   1, W, 0,           0,          1,      1, 18, 382,  1, "CALCULATE MIN SPEED", "Automatic calculation of min speed"},
    /*  6 */ {"GET_CMINSPEED",               3, 0x5016,   1, R, 0,           0,          1,      1, 18, 382,  1, "CALCULATE MIN SPEED", "Automatic calculation of min speed"},
    /*  7 */ {"SET_ACCEL",                   6, 0x5004,   1, W, 0,           1,       1000,    100,  3, 361, 16, "ACCEL", "Acceleration"},
    /*  8 */ {"GET_ACCEL",                   3, 0x5004,   1, R, 0,           1,       1000,    100,  3, 361, 16, "ACCEL", "Acceleration"},
    /*  9 */ {"SET_DECEL",                   6, 0x5005,   1, W, 0,           1,       1000,    100,  4, 362, 16, "DECEL", "Deceleration"},
    /* 10 */ {"GET_DECEL",                   3, 0x5005,   1, R, 0,           1,       1000,    100,  4, 362, 16, "DECEL", "Deceleration"},
    /* 11 */ {"SPIN",                        5, 0x5100,   1, C, 1,           1,          1,      1, 12,   0,  1, "SPIN", "Start motion"},
    /* 12 */ {"SET_ABS_POS",                16, 0x5006,   2, W, 1, -2147483647, 2147483647,      0,  5, 363, 32, "ABS POS", "Absolute position"},
    /* 13 */ {"GET_ABS_POS",                 3, 0x5006,   2, R, 1, -2147483647, 2147483647,      0,  5, 363, 32, "ABS POS", "Absolute position"},
    /* 14 */ {"SET_MICRO",                   6, 0x5009,   1, W, 4,           0,          8,      0,  7, 366, 16, "MICROSTEP", "Microstepping"},
    /* 15 */ {"GET_MICRO",                   3, 0x5009,   1, R, 4,           0,          8,      0,  7, 366, 16, "MICROSTEP", "Microstepping"},
    /* 16 */ {"SET_DIR",                     6, 0x500A,   1, W, 1,           0,          1,      1,  8, 374,  1, "DIRECTION", "Direction"},
    /* 17 */ {"GET_DIR",                     3, 0x500A,   1, R, 1,           0,          1,      1,  8, 374, 16, "GET DIR", "Direction"},
    /* 18 */ {"SET_FDIR",                    6, 0x500A,   1, W, 7,           0,          1,      1,  8, 374, 16, "SET F DIR", "Forward direction"},
    /* 19 */ {"SET_RDIR",                    6, 0x500A,   1, W, 7,           0,          1,      0,  8, 374, 16, "SET R DIR", "Backward direction"},
    /* 20 */ {"SET_FS_SPEED",               16, 0x500B,   2, W, 0,           8,     120000,    100,  9, 377, 32, "FULL STEP SPEED", "Speed threshold of turning to fullstep mode "},
    /* 21 */ {"GET_FS_SPEED",                3, 0x500B,   2, R, 0,           8,     120000,    100,  9, 377, 32, "FULL STEP SPEED", "Speed threshold of turning to fullstep mode "},
    /* 22 */ {"SET_FS_SW_EN",                6, 0x500D,   1, W, 0,           0,          1,      1, 10, 379,  1, "FULL STEP ENABLE", "Enable turning to fullstep mode"},
    /* 23 */ {"CLR_FS_SW_EN",                6, 0x500D,   1, W, 7,           0,          1,      0, 10, 379,  1, "FULL STEP ENABLE", "Enable turning to fullstep mode"},
    /* 24 */ {"GET_FS_SW_EN",                3, 0x500D,   1, R, 0,           0,          1,      1, 10, 379,  1, "FULL STEP ENABLE", "Enable turning to fullstep mode"},
    /* 25 */ {"SET_TARGET_POS",             16, 0x500E,   2, W, 1, -2147483647, 2147483647,      0, 11, 372, 32, "TARGET POS", "Set target position"},
    /* 26 */ {"GET_TARGET_POS",              3, 0x500E,   2, R, 1, -2147483647, 2147483647,      0, 11, 372, 32, "TARGET POS", "Set target position"},
    /* 27 */ {"CMD_MOVE_RUN",                6, 0x5010,   1, W, 1,           0,         10,      0, 12, 376, 16, "RUN/MOVE COMMAND", "Set type of the motion"},
    /* 28 */ {"CMD_RUN",                     6, 0x5010,   1, W, 1,           0,          0,      0, 12, 376, 16, "RUN", "continuous motion"},
    /* 29 */ {"CMD_INC_MOVE",                6, 0x5010,   1, W, 1,           1,          1,      1, 12, 376, 16, "MOVE", "Increment displacement"},
    /* 30 */ {"CMD_GOTO",                    6, 0x5010,   1, W, 1,           2,          2,      2, 12, 376, 16, "GO TO POS", "Go to target position - shortest way"},
    /* 31 */ {"CMD_GOTO_DIR",                6, 0x5010,   1, W, 1,           3,          3,      3, 12, 376, 16, "GO TO DIR POS", "Go to target position (direction according the set value)"},
    /* 32 */ {"CMD_GOHOME",                  6, 0x5010,   1, W, 1,           4,          4,      4, 12, 376, 16, "GO HOME", "Go to zero position"},
    /* 33 */ {"CMD_GOUNTIL_SSTOP",           6, 0x5010,   1, W, 1,           5,          5,      5, 12, 376, 16, "GO UNTIL; SLOW STOP", "Go until signal rising edge, then smooth deceleration. Check signal state before movement."},
    /* 34 */ {"CMD_GOUNTIL_FRONT_SSTOP",     6, 0x5010,   1, W, 1,           6,          6,      6, 12, 376, 16, "GO UNTIL; FRONT; SLOW STOP", "Go until signal rising edge, then smooth deceleration."},
    /* 35 */ {"CMD_GOUNTIL_HARDSTOP",        6, 0x5010,   1, W, 1,           7,          7,      7, 12, 376, 16, "GO UNTIL; HARD STOP", "Go until signal rising edge, then hard stop. Check signal state before movement."},
    /* 36 */ {"CMD_GOUNTIL_FRONT_HARDSTOP",  6, 0x5010,   1, W, 1,           8,          8,      8, 12, 376, 16, "GO UNTIL; FRONT; HARD STOP", "Go until signal rising edge, then hard stop"},
    /* 37 */ {"CMD_GOUNTIL_RELEASE",         6, 0x5010,   1, W, 1,           9,          9,      9, 12, 376, 16, "GO UNTIL; RELEASE", "Go until signal falling edge, then hard stop. Check signal state before movement."},
    /* 38 */ {"CMD_GOUNTIL_FRONT_RELEASE",   6, 0x5010,   1, W, 1,          10,         10,     10, 12, 376, 16, "GO UNTIL; FRONT_RELEASE", "Go until signal falling edge, then hard stop."},
    /* 39 */ {"GET_CMD_RUN",                 3, 0x5010,   1, R, 1,           0,         10,      0, 12, 376, 16, "GET CMD", "Get CMD"},
    /* 40 */ {"SET_SW_INPUT",                6, 0x5011,   1, W, 1,           0,          7,      0, 13, 375, 16, "GO_UNTIL INPUT NUM", "Set input number for GO UNTIL commands"},
    /* 41 */ {"GET_SW_INPUT",                3, 0x5011,   1, R, 6,           0,          7,      0, 13, 375, 16, "GET INPUT NUM", "Get input number for GO UNTIL commands"},
    /* 42 */ {"SET_ACC_CUR",                 6, 0x5012,   1, W, 4,         150,       1500,   1500, 14, 367, 16, "ACCEL CURRENT", "Set phase current during acceleration, mA"},
    /* 43 */ {"GET_ACC_CUR",                 3, 0x5012,   1, R, 4,         150,       1500,   1500, 14, 367, 16, "ACCEL CURRENT", "Set phase current during acceleration, mA"},
    /* 44 */ {"SET_DEC_CUR",                 6, 0x5013,   1, W, 4,         150,       1500,   1500, 15, 368, 16, "DECEL CURRENT", "Set phase current during deceleration, mA"},
    /* 45 */ {"GET_DEC_CUR",                 3, 0x5013,   1, R, 4,         150,       1500,   1500, 15, 368, 16, "DECEL CURRENT", "Set phase current during deceleration, mA"},
    /* 46 */ {"SET_RUN_CUR",                 6, 0x5014,   1, W, 4,         150,       1500,   1500, 16, 369, 16, "WORK CURRENT", "Set phase work current, mA"},
    /* 47 */ {"GET_RUN_CUR",                 3, 0x5014,   1, R, 4,         150,       1500,   1500, 16, 369, 16, "WORK CURRENT", "Set phase work current, mA"},
    /* 48 */ {"SET_HOLD_CUR",                6, 0x5015,   1, W, 4,         150,       1500,   1200, 17, 370, 16, "HOLD CURRENT", "Set holding phase current, mA"},
    /* 49 */ {"GET_HOLD_CUR",                3, 0x5015,   1, R, 4,         150,       1500,   1200, 17, 370, 16, "HOLD CURRENT", "Set holding phase current, mA"},
    /* 50 */ {"SET_ERROR_SET_HIZ",           6, 0x5017,   1, W, 3,           0,        255,      3, 19, 380, 16, "ERROR_SET_HIZ", "Errors handling"},
    /* 51 */ {"GET_ERROR_SET_HIZ",           3, 0x5017,   1, R, 3,           0,        255,      3, 19, 380, 16, "ERROR_SET_HIZ", "Errors handling"},
    /* 52 */ {"GET_ERROR_CODE",              3, 0x5027,   1, R, 3,           0,        255,      0, 20, 381, 16, "GET ERROR CODE", "Get error code"},
    /* 53 */ {"GET_MOTOR_STATUS",            4, 0x5037,   1, R, 7,           0,        127,      0, 21, 371, 16, "GET MOTOR STATUS", "Get motor state"},
    /* 54 */ {"GET_CURRENT_SPD",             4, 0x5047,   2, R, 0,           0,     120000,      0, 22, 383, 32, "GET CURRENT SPD", "Get current speed"},
    /* 55 */ {"GET_RUN_STOP",                2, 0xF001,   1, R, 7,           0,          1,      0, 23,   0,  1, "GET_RUN_STOP", "Get RUN/STOP state"},
    /* 56 */ {"GET_OUTPUTS_Y0_Y7",           2, 0x1000,   8, R, 7,           0,        255,      0, 23,   0, 16, "GET_OUTPUTS_Y0_Y7", "Get state of outputs Y0..Y7"},
    /* 57 */ {"GET_INPUTS_X0_X7",            2, 0x2000,   8, R, 7,           0,        255,      0, 23,   0, 16, "GET_INPUTS_X0_X7", "Get state of inputs X0..X7"},
    /* 58 */ {"GET_ERRORS",                  2, 0xE000,   5, R, 7,           0,         31,      0, 23,   0, 16, "GET_ERRORS", "Checking errors"},
    /* 59 */ {"GET_ERROR_CODES",             4, 0xE002,   3, R, 7,           0,          0,      0, 23,   0,  0, "GET_ERROR_CODES", "Checking errors - Get Error Codes"},
    /* 60 */ {"GET_USER_PROG_ERROR_LINE",    4, 0xE084,   1, R, 7,           0,      65535,      0, 23,   0, 16, "GET_USER_PROG_ERROR_LINE", "Checking errors - user program error - line number"},
    /* 61 */ {"GET_MAINPROG_PROTECTION",     1, 0xF001,   1, R, 7,           0,          1,      0, 23,   0,  1, "GET_MAINPROG_PROTECTION", "Get main program protection"},
    /* 62 */ {"GET_SERVICEPROG_PROTECTION",  1, 0xF002,   1, R, 7,           0,          1,      0, 23,   0,  1, "GET_SERVICEPROG_PROTECTION", "Get service program protection"},
    /* 63 */ {"SET_READ_WRITE_PROG",         5, 0xF005,   1, W, 7,           0,          1,      0, 23,   0,  1, "SET_READ_WRITE_PROG", "Set operation type - read/write program"},
    /* 64 */ {"SET_MAIN_SERVICE_PROG",       5, 0xF006,   1, W, 7,           0,          1,      0, 23,   0,  1, "SET_MAIN_SERVICE_PROG", "Set  program type"},
    /* 65 */ {"GET_ROM_STATE",               2, 0xF000,   1, W, 7,           0,          1,      0, 23,   0, 16, "GET_ROM_STATE", "Get ROM state"},
    /* 66 */ {"GET_RW_SECTOR",               3, 0xF401, 123, W, 7,           0,          1,      0, 23,   0,  0, "GET_RW_SECTOR", "Get read/write block sector"},
    /* 67 */ {"LAST_ADDRESS_FOR_RW_SECTOR",  3, 0xF4FF,   0, W, 7,           0,          0,      0, 23,   0,  0, "LAST_ADDRESS_FOR_RW_SECTOR", ""},
    /* 68 */ {"SET_RW_SECTOR",               6, 0xF401, 123, W, 7,           0,          0,      0, 23,   0,  0, "SET_RW_SECTOR", "Set read/write block sector"},
    /* 69 */ {"READ_PROG_LINES_QTY",         3, 0xF400,   1, R, 7,           0,          0,      0, 23,   0, 16, "READ_PROG_LINES_QTY", "Command lines quantity for read/write program"},
    /* 70 */ {"WRITE_PROG_LINES_QTY",        6, 0xF400,   1, W, 7,           0,         15,      0, 23,   0, 16, "WRITE_PROG_LINES_QTY", "Command lines quantity for read/write program"},
    /* 71 */ {"WRITE_PROG_LINE_NUMBER",      6, 0xF100,   1, W, 7,           0,      28912,      0, 23,   0, 16, "WRITE_PROG_LINE_NUMBER", "Command line number for read/write program"},
    /* 72 */ {"START_PACKET_RW_PROG",        5, 0xF007,   1, W, 7,           0,          1,      1, 23,   0,  1, "START_PACKET_RW_PROG", "Start packet read/write program operation"},
    /* 73 */ {"START_DEBUG",                 5, 0x6100,   1, C, 7,           0,          1,      1, 23,   0,  1, "START_DEBUG", "Start/stop debugging"},
    /* 74 */ {"DEBUG_SUSPEND_PROG",          5, 0x6101,   1, C, 7,           0,          1,      1, 23,   0,  1, "DEBUG_SUSPEND_PROG", "Suspend program executing at the current index"},
    /* 75 */ {"DEBUG_SINGLE_STEP_PROG",      5, 0x6102,   1, C, 7,           0,          1,      1, 23,   0,  1, "DEBUG_SINGLE_STEP_PROG", "Turn on single-step debugging mode"},
    /* 76 */ {"READ_DEBUG_CURRENT_INDEX",    4, 0x6100,   1, R, 7,           0,          1,      1, 23,   0,  1, "READ_DEBUG_CURRENT_INDEX", "User program current index"},
    /* 77 */ {"READ_DEBUG_STATE",            2, 0x6100,   1, R, 7,           0,          1,      1, 23,   0,  1, "READ_DEBUG_STATE", "Debug mode display"},
    /* 78 */ {"READ_DEBUG_SUSPENDED",        2, 0x6101,   1, R, 7,           0,          1,      1, 23,   0,  1, "READ_DEBUG_SUSPENDED", "Display run state - Run/Suspended"},
    /* 79 */ {"READ_DEBUG_OPERAND_RW_ERROR",  2, 0x6000,   1, R, 7,           0,          1,      1, 23,   0,  1, "READ_DEBUG_OPERAND_RW_ERROR", "Operand read/write error during debugging"},
    /* 80 */ {"READ_DEBUG_OPERAND_VALUE",    4, 0x6002,   2, R, 7,           0, 2147483647,      1, 23,   0, 32, "READ_DEBUG_OPERAND_VALUE", "Operand value - read during debugging"},
    /* 81 */ {"READ_DEBUG_OPERAND_SIGNAL",   4, 0x6004,   1, R, 7,           0,          4,      1, 23,   0, 16, "READ_DEBUG_OPERAND_SIGNAL", "Operand value - read during debugging"},
    /* 82 */ {"READ_DEBUG_OPERAND_SIZE",     5, 0x6002,   1, W, 7,           0,          1,      0, 23,   0,  1, "READ_DEBUG_OPERAND_SIZE", "Size of the operand during debugging"},
    /* 83 */ {"READ_DEBUG_OPERAND_TYPE",     6, 0x6000,   1, W, 7,           0,        255,     88, 23,   0, 16, "READ_DEBUG_OPERAND_TYPE", "Type of the operand during debugging"},
    /* 84 */ {"READ_DEBUG_OPERAND_INDEX",    6, 0x6001,   1, W, 7,           0,      65535,      0, 23,   0, 16, "READ_DEBUG_OPERAND_INDEX", "Index of the operand during debugging"},
    /* 85 */ {"READ_DEBUG_OPERAND_REQUEST",  5, 0x6000,   1, C, 7,           1,          1,      1, 23,   0,  1, "READ_DEBUG_OPERAND_REQUEST", "Request to read the operand during debugging"},
    /* 86 */ {"EDIT_DEBUG_OPERAND_REQUEST",  5, 0x6001,   1, W, 7,           1,          1,      1, 23,   0,  1, "EDIT_DEBUG_OPERAND_REQUEST", "Request to change the operand during debugging"},
    /* 87 */ {"CANCEL_DEBUG_OPERAND_VALUE",  5, 0x6003,   1, W, 7,           1,          1,      1, 23,   0,  1, "CANCEL_DEBUG_OPERAND_VALUE", "Request to cancel changing the operand value during debugging"},
    /* 88 */ {"CANCEL_DEBUG_OPERAND_SIGNAL",  5, 0x6004,   1, W, 7,           1,          1,      1, 23,   0,  1, "CANCEL_DEBUG_OPERAND_SIGNAL", "Request to cancel changing the operand signal during debugging"},
    /* 89 */ {"SET_DEBUG_OPERAND_VALUE",     6, 0x6002,   2, W, 7,           0, 2147483647,      0, 23,   0, 32, "SET_DEBUG_OPERAND_VALUE", "Operand value - set during debugging"},
    /* 90 */ {"SET_DEBUG_OPERAND_SIGNAL",    6, 0x6004,   1, W, 7,           0,          6,      0, 23,   0, 16, "SET_DEBUG_OPERAND_SIGNAL", "Operand signal - set during debugging"},
    /* 91 */ {"SET_BREAKPOINT_LINE",         6, 0x6200,   1, W, 7,           0,      65536,      0, 23,   0, 16, "SET_BREAKPOINT_LINE", "Set breakpoint line number"},
    /* 92 */ {"GET_BREAKPOINT_LINE",         3, 0x6200,   1, W, 7,           0,      65536,      0, 23,   0, 16, "GET_BREAKPOINT_LINE", "Get breakpoint line number"},
    /* 93 */ {"SET_BREAKPOINT_ACTIVE",       5, 0x6200,   1, W, 7,           0,      65536,      1, 23,   0,  1, "SET_BREAKPOINT_ACTIVE", "Set breakpoint activity"},
    /* 94 */ {"GET_BREAKPOINT_ACTIVE",       1, 0x6200,   1, W, 7,           0,          1,      1, 23,   0,  1, "GET_BREAKPOINT_ACTIVE", "Get breakpoint activity"},
    /* 95 */ {"SET_ASCII",                   5, 0x8100,   1, W, 7,           0,          1,      0, 23,   0,  1, "", ""},
    /* 96 */ {"SET_RTU",                     5, 0x8100,   1, W, 7,           0,          1,      1, 23,   0,  1, "", ""},
    /* 97 */ {"GET_ASCII_RTU",               1, 0x8100,   1, R, 7,           0,          1,      0, 23,   0,  1, "", ""},
    /* 98 */ {"GET_BAUDRATE",                3, 0x8100,   2, R, 7,           0,          1,      0, 23,   0, 32, "", ""},
    /* 99 */ {"SET_BAUDRATE",               16, 0x8100,   2, W, 7,         110,     256000, 115200, 23,   0, 32, "", ""},
    /*100 */ {"GET_PARITY",                  3, 0x8102,   1, R, 7,           0,          2,      0, 23,   0, 16, "", ""},
    /*101 */ {"SET_PARITY",                 16, 0x8102,   1, W, 7,           0,          2,      2, 23,   0, 16, "", ""},
    /*102 */ {"GET_ID",                      3, 0x8103,   1, R, 7,           1,        247,      1, 23,   0, 16, "", ""},
    /*103 */ {"SET_ID",                     16, 0x8103,   1, W, 7,           1,        247,      1, 23,   0, 16, "", ""},
    /*104 */ {"SET_HARD_STOP",               5, 0x5102,   1, C, 7,           1,          1,      1, 23,   0,  1, "", ""},
    /*105 */ {"SET_HARD_HIZ",                5, 0x5103,   1, C, 7,           1,          1,      1, 23,   0,  1, "", ""},
    /*106 */ {"SET_SLOW_STOP",               5, 0x5104,   1, C, 7,           1,          1,      1, 23,   0,  1, "", ""},
    /*107 */ {"SET_SLOW_HIZ",                5, 0x5105,   1, C, 7,           1,          1,      1, 23,   0,  1, "", ""},
    /*108 */ {"APPLY_CMD",                   5, 0x5100,   1, C, 7,           1,          1,      1, 23,   0,  1, "", ""},
    /*109 */ {"TORQUE",                      5, 0x5101,   1, C, 7,           1,          1,      1, 23,   0,  1, "TORQUE", "Apply currents"},
    /*110 */ {"GET_HW",                      4, 0x8001,   2, R, 7,           0,      65535,      0, 23,   0, 32, "", ""},
    /*111 */ {"GET_FW",                      4, 0x8003,   2, R, 7,           0,      65535,      0, 23,   0, 32, "", ""},
    /*112 */ {"GET_BOOTLOADER",              4, 0x8005,   2, R, 7,           0,      65535,      0, 23,   0, 32, "", ""},
    /*113 */ {"CLR_ERRORS",                  5, 0xE000,   1, R, 7,           0,          1,      1, 23,   0,  1, "", ""},
}};

// The rows that the later models append to model 1's map.
constexpr std::array<TRegisterMapRow, 3> ExtraRegisterRows = {{
    {"SET_EMERGENCY_DECEL",        10, 0x5048,   2, W, 0,           0, 2147483647,    100,  4, 385, 32, "EMERGENCY_DECEL", "Emergency Deceleration"},
    {"GET_SUPPLY_VOLTAGE_STATE",    1, 0x5030,   1, R, 7,           0,          1,      0, 23,   0,  1, "GET_SUPPLY_VOLTAGE_STATE", "Get power supply voltage state"},
    {"GET_INTERNAL_VOLTAGE_STATE",  1, 0x502F,   1, R, 7,           0,          1,      0, 23,   0,  1, "GET_INTERNAL_VOLTAGE_STATE", "Get internal voltage state"},
}};

// Value texts of the two-valued rows: register, text for 1, text for 0.
constexpr std::array<std::array<std::string_view, 3>, 5> ValueTexts = {{
    {"SET_CMINSPEED", "Enable",  "Disable"},
    {"SET_DIR",       "Forward", "Backward"},
    {"SET_FS_SW_EN",  "Enable",  "Disable"},
    {"CLR_FS_SW_EN",  "Enable",  "Disable"},
    {"GET_FS_SW_EN",  "Enable",  "Disable"},
}};

// The interruption menu of the ladder editor: caption, first and last I index, kind, mnemonic.
struct TInterruptionKindRow {
  // Menu text, copied as it stands, double blanks included.
  std::string_view Caption;
  int32_t FirstIndex;
  int32_t LastIndex;
  // The EI, DI, IRET and FEND entries share kind 4.
  uint8_t Kind;
  std::string_view Mnemonic;
};

// The order here is the menu order, since FillInterruptionKinds copies the rows in sequence.
constexpr std::array<TInterruptionKindRow, 8> InterruptionKinds = {{
    /* 0 */ {"Add comm. interruption", 0, 0, 0, "I"},
    /* 1 */ {"Add timed  interruption", 1, 100, 3, "I"},
    /* 2 */ {"Add external  interruption", 1000, 1007, 1, "I"},
    /* 3 */ {"Add driver  interruption", 2000, 2001, 1, "I"},
    /* 4 */ {"Enable interruptions", 0, 0, 4, "EI"},
    /* 5 */ {"Disable interruptions", 0, 0, 4, "DI"},
    /* 6 */ {"End of interruption handler", 0, 0, 4, "IRET"},
    /* 7 */ {"End of main program", 0, 0, 4, "FEND"},
}};

// The parameters the connect sequence reads after the versions.
constexpr std::array<std::string_view, 15> SettingsReadNames = {
    "GET_MAX_SPEED", "GET_MIN_SPEED", "GET_FS_SPEED", "GET_ACCEL", "GET_DECEL",
    "GET_ACC_CUR", "GET_DEC_CUR", "GET_RUN_CUR", "GET_HOLD_CUR", "GET_MICRO",
    "GET_FS_SW_EN", "GET_CMINSPEED", "GET_SW_INPUT", "GET_ERROR_SET_HIZ", "GET_CMD_RUN",
};

// The rows the status poll sends in turn.
const std::vector<std::string_view> StatePollNames = {
    "GET_OUTPUTS_Y0_Y7", "GET_INPUTS_X0_X7", "GET_RUN_STOP", "GET_USER_PROG_ERROR_LINE",
    "GET_ERROR_CODES", "GET_ERRORS", "GET_DIR", "GET_ABS_POS", "GET_MOTOR_STATUS",
    "GET_CURRENT_SPD", "READ_DEBUG_STATE",
};

// The phase-current rows whose limits the stronger models raise.
constexpr std::array<std::string_view, 8> CurrentRegisters = {
    "SET_RUN_CUR", "GET_RUN_CUR", "SET_HOLD_CUR", "GET_HOLD_CUR",
    "SET_ACC_CUR", "GET_ACC_CUR", "SET_DEC_CUR", "GET_DEC_CUR",
};

// clang-format on

TFieldDescr ToFieldDescr(const TRegisterMapRow &row) {
  // Turns one table row into a register-map field. The string_views are copied into strings the
  // field owns, and DC.Valid is set for every row, row 0 included; ToviV2Map clears it there.
  // TextForOne and TextForZero are not touched here, since ToviV2Map sets them by name. The extra
  // rows of the later models go through the same conversion, so a column added to TRegisterMapRow
  // has to be mapped here to reach any model.
  TFieldDescr field;
  field.Id = row.Id;
  field.DRegister = row.D;
  field.BitWidth = row.Bits;
  field.DC.Func = row.Fn;
  field.DC.Address = row.Address;
  field.DC.Count = row.Cnt;
  field.DC.Value = row.Default;
  field.DC.Valid = true;
  field.DC.Name = std::string(row.Register);
  field.Caption = std::string(row.Caption);
  field.Description = std::string(row.Description);
  field.MinValue = row.Min;
  field.MaxValue = row.Max;
  field.Group = row.Grp;
  field.Access = row.Acc;
  return field;
}

// Builds the v2 register map in table order, so map[i] is row i of ToviV2RegisterMap and index 0
// is the EMPTY field. CopyRegisterMap starts each later model from this map and only appends after
// it, so these indexes also hold in those models. reserve sizes the vector once for the 114 rows.
TFieldDescrArray ToviV2Map() {
  TFieldDescrArray map;
  map.reserve(ToviV2RegisterMap.size());
  for (const TRegisterMapRow &row : ToviV2RegisterMap) map.push_back(ToFieldDescr(row));
  // Row 0 is the only field left invalid, and the only one given the plain texts 1 and 0.
  map[0].DC.Valid = false;
  map[0].TextForOne = "1";
  map[0].TextForZero = "0";
  // Each name is matched against every field, not just the first match, so a name repeated in the
  // map gets its texts in every row. Rows not named here, GET_DIR among them, keep what
  // ToFieldDescr left.
  for (const auto &[name, one, zero] : ValueTexts)
    for (TFieldDescr &field : map)
      if (field.DC.Name == name) {
        field.TextForOne = std::string(one);
        field.TextForZero = std::string(zero);
      }
  return map;
}

// The entry of a read list for one register: the row's function, address, count and name.
TDC_Record ReadEntry(const TDeviceDescription &description, std::string_view name) {
  // Looks the row up by name in the description's own map. A row with Id 0, which in the v2 table
  // only the EMPTY row carries, yields a default record. Otherwise the entry takes the row's
  // function, address and count, with value 0, and marks itself valid. BuildSettingsReadList
  // pushes each of the fifteen parameter results as it comes, so a name not found leaves a default
  // entry in its place rather than shortening the list.
  const TFieldDescr field = FindFieldDescr(name, description);
  if (field.Id == 0) return {};
  return {field.DC.Func, field.DC.Address, field.DC.Count, 0, true, field.DC.Name};
}

// RegisterMap has to be set first, because the settings list, the current range and the poll rows
// all look rows up in it. With 4 breakpoints the settings list holds 15 parameter reads, 4
// single-word GET_BREAKPOINT_LINE reads at 0x6200..0x6203 and one GET_BREAKPOINT_ACTIVE read of 4
// items: 20 entries in all. BreakPointCount is set to the same 4, and CopyRegisterLists copies
// both together.
void FillRegisterLists(TDeviceDescription &description) {
  description.RegisterMap = ToviV2Map();
  description.SettingsReadList = BuildSettingsReadList(description, 4);
  TakeCurrentRange(description);
  description.BreakPointCount = 4;
  // The status poll follows StatePollNames in order, eleven rows when every name builds.
  description.StatePollList = BuildStatePollRows(description, StatePollNames);
}

// Looks up the three instructions by name in the instruction table, which has to be set up
// already; FillInstructionHooks runs InitInstructionTable before calling this.
// FillInterruptionKinds calls it again after replacing the kinds, so the three fields reflect the
// table as it stood at the last of the two calls.
void LookUpInterruptionInstructions(TInterruptions &interruptions) {
  interruptions.FendInstruction = FindInstructionByName("FEND");
  interruptions.IInstruction = FindInstructionByName("I");
  interruptions.IretInstruction = FindInstructionByName("IRET");
}

// Stores the hook and runs it only when one is set; without one, the lookups below go against the
// table as it was. END's code is fetched after the hook ran, so it comes from the table that the
// hook built.
void FillInstructionHooks(TDeviceDescription &description, const TDeviceHooks &hooks) {
  description.InitInstructionTable = hooks.InitInstructionTable;
  if (description.InitInstructionTable) description.InitInstructionTable();
  description.EndInstructionName = "END";
  description.EndInstructionCode = GetInstructionCode(description.EndInstructionName);
  LookUpInterruptionInstructions(description.Interruptions);
}

// Replaces the kinds with the eight menu entries, in table order, converting each view to an owned
// string. It then repeats the instruction lookups, so the three instruction fields match the
// current table.
void FillInterruptionKinds(TDeviceDescription &description) {
  description.Interruptions.Kinds.clear();
  for (const TInterruptionKindRow &row : InterruptionKinds)
    description.Interruptions.Kinds.push_back({std::string(row.Caption), row.FirstIndex,
                                               row.LastIndex, row.Kind,
                                               std::string(row.Mnemonic)});
  LookUpInterruptionInstructions(description.Interruptions);
}

// Names the D operands of the command and microstep rows: 376 is the D column of each CMD_ row,
// and 366 that of SET_MICRO and GET_MICRO. A change of those D values in the table has to be made
// here too.
void FillRegisterTexts(TDeviceDescription &description) {
  description.CommandRegisterText = "D376";
  description.MicrostepRegisterText = "D366";
}

} // namespace

// Builds the read list that the connect sequence runs after the versions. It holds one entry per
// name in SettingsReadNames, in that order, followed by the breakpoint reads when both breakpoint
// rows exist.
TDC_Records_Array BuildSettingsReadList(const TDeviceDescription &description, int breakPointCount) {
  TDC_Records_Array list;
  for (std::string_view name : SettingsReadNames) list.push_back(ReadEntry(description, name));
  const TDC_Record line = ReadEntry(description, "GET_BREAKPOINT_LINE");
  const TDC_Record active = ReadEntry(description, "GET_BREAKPOINT_ACTIVE");
  // Both rows have to be valid. If either is missing, no breakpoint entry is added and the list
  // ends after the fifteen parameter reads.
  if (line.Valid && active.Valid) {
    for (int i = 0; i < breakPointCount; ++i) {
      TDC_Record entry = line;
      // Each breakpoint line is read on its own, one word at line.Address + i. With
      // GET_BREAKPOINT_LINE at 0x6200 and a count of 4, that gives 0x6200, 0x6201, 0x6202 and
      // 0x6203.
      entry.Address = static_cast<uint16_t>(line.Address + i);
      entry.Count = 1;
      list.push_back(entry);
    }
    TDC_Record entry = active;
    // The activity flags are read in one request of breakPointCount items from
    // GET_BREAKPOINT_ACTIVE's address. With a count of 0 the loop adds no line entry, and this
    // entry has Count 0.
    entry.Count = static_cast<uint8_t>(breakPointCount);
    list.push_back(entry);
  }
  return list;
}

// Builds one poll row per name, in the order given, through BuildDeviceCommand with the remaining
// arguments 0 or false and the description's own map.
TRegistersArray BuildStatePollRows(const TDeviceDescription &description,
                                   const std::vector<std::string_view> &names) {
  TRegistersArray rows;
  for (std::string_view name : names) {
    TRWmbrReg row;
    // The first name BuildDeviceCommand refuses ends the list, and the names after it are dropped
    // too. The result is therefore always a leading part of the names, and in CopyRegisterLists a
    // refused extra name also loses every extra name after it.
    if (!BuildDeviceCommand(row, name, 0, false, false, 0, 0, description)) break;
    rows.push_back(std::move(row));
  }
  return rows;
}

// Takes the model's current range from SET_RUN_CUR alone, relying on SetCurrentLimits giving all
// eight current rows the same limits, so it has to run after SetCurrentLimits. For v2 it gives
// 150..1500; for KOVA-Brenn, after SetCurrentLimits(1000, 4200), it gives 1000..4200.
void TakeCurrentRange(TDeviceDescription &description) {
  const TFieldDescr runCurrent = FindFieldDescr("SET_RUN_CUR", description);
  description.CurrentMin = runCurrent.MinValue;
  description.CurrentMax = runCurrent.MaxValue;
}

// Sets the same limits on all eight phase-current rows, GET_ and SET_ alike, and on every field
// bearing each name. DC.Value is left untouched, so defaults copied from the v2 table can lie
// outside the new range.
void SetCurrentLimits(TDeviceDescription &description, int32_t minValue, int32_t maxValue) {
  for (std::string_view name : CurrentRegisters)
    for (TFieldDescr &field : description.RegisterMap)
      if (field.DC.Name == name) {
        field.MinValue = minValue;
        field.MaxValue = maxValue;
      }
}

// The extra rows are taken by their index in ExtraRegisterRows, so reordering that array changes
// which row each function returns. Each call builds a new field.
TFieldDescr EmergencyDecelRow() { return ToFieldDescr(ExtraRegisterRows[0]); }
TFieldDescr SupplyVoltageStateRow() { return ToFieldDescr(ExtraRegisterRows[1]); }
TFieldDescr InternalVoltageStateRow() { return ToFieldDescr(ExtraRegisterRows[2]); }

// Starts a later model as a full copy of model 1 and replaces only its name and the three version
// numbers. Every map, list and hook stays model 1's until CopyRegisterMap, CopyRegisterLists and
// CopyInstructionParts replace them.
TDeviceDescription CopyModelValues(const TDeviceDescription &model1, std::string name,
                                   uint32_t regMapVersion, uint32_t cmdListVersion,
                                   uint32_t operandListVersion) {
  TDeviceDescription description = model1;
  description.Name = std::move(name);
  description.RegMapVersion = regMapVersion;
  description.CmdListVersion = cmdListVersion;
  description.OperandListVersion = operandListVersion;
  return description;
}

// Replaces the map with model 1's rows followed by the extra rows. Because lookups take the first
// match, an extra row whose name already exists in model 1's map would never be found; the three
// extra rows here use names the v2 table lacks.
void CopyRegisterMap(TDeviceDescription &description, const TDeviceDescription &model1,
                     const std::vector<TFieldDescr> &extraRows) {
  description.RegisterMap = model1.RegisterMap;
  description.RegisterMap.insert(description.RegisterMap.end(), extraRows.begin(), extraRows.end());
}

// Copies model 1's settings list and breakpoint count unchanged, then appends poll rows for the
// extra names. Those rows are built against this description's map, so CopyRegisterMap has to run
// first, since the extra rows exist only once it has appended them.
void CopyRegisterLists(TDeviceDescription &description, const TDeviceDescription &model1,
                       const std::vector<std::string_view> &extraPollNames) {
  description.SettingsReadList = model1.SettingsReadList;
  description.BreakPointCount = model1.BreakPointCount;
  description.StatePollList = model1.StatePollList;
  const TRegistersArray extra = BuildStatePollRows(description, extraPollNames);
  description.StatePollList.insert(description.StatePollList.end(), extra.begin(), extra.end());
}

// Copies model 1's instruction hook and runs it again, as FillInstructionHooks did for model 1.
// The END name and code, the interruption data and the register texts are copied as they are.
void CopyInstructionParts(TDeviceDescription &description, const TDeviceDescription &model1) {
  description.InitInstructionTable = model1.InitInstructionTable;
  if (description.InitInstructionTable) description.InitInstructionTable();
  description.EndInstructionName = model1.EndInstructionName;
  description.EndInstructionCode = model1.EndInstructionCode;
  description.Interruptions = model1.Interruptions;
  description.CommandRegisterText = model1.CommandRegisterText;
  description.MicrostepRegisterText = model1.MicrostepRegisterText;
  // The error groups are rebuilt group by group with each code copied, so the description ends
  // with model 1's groups in model 1's order, whatever it held before.
  description.Errors.clear();
  for (const TDeviceErrors &group : model1.Errors) {
    TDeviceErrors copy{group.Kind, group.Register, {}};
    for (const TErrorCode &code : group.Codes) copy.Codes.push_back(code);
    description.Errors.push_back(std::move(copy));
  }
  description.DecodeProgramInstruction = model1.DecodeProgramInstruction;
}

// Builds model 1 from scratch, and every later model copies it, so a value set here reaches
// KOVA-Brenn and KOVA-Cosk unless their builders replace it. Several limits agree with the table:
// SpeedMin and SpeedMax are the MAX SPEED rows' range, LinesPerPacket 15 is WRITE_PROG_LINES_QTY's
// maximum, and MaxMainProgramLines is WRITE_PROG_LINE_NUMBER's.
TDeviceDescription InitDescriptionToviV2(const TDeviceHooks &hooks) {
  TDeviceDescription description;
  description.Name = "KOVA-Tovi ver.2";
  description.DirectControlTabName = "TabSheetKOVA_Modbus_DirectControl";
  description.RegMapVersion = 0x20002;
  description.CmdListVersion = 2;
  description.OperandListVersion = 1;
  description.RunValue = 1;
  description.StopValue = 0;
  description.DebugModeValue = 1;
  description.FlagSetValue = 1;
  description.RomReadyValue = 0;
  description.ProtectionCheckValue = 1;
  description.CommandOnValue = 1;
  description.CommandOffValue = 0;
  description.ReadProgramValue = 0;
  description.ServiceProgramValue = 1;
  description.MainProgramValue = 0;
  description.LinesPerPacket = 15;
  description.WordsPerInstruction = 17;
  description.RomStartValue = 0;
  description.MaxMainProgramLines = 28912;
  description.MaxServiceProgramLines = 1926;
  description.SpeedMin = 8;
  description.SpeedMax = 120000;
  description.AccelMax = 65535;
  description.AccelMin = 1;
  description.PositionMax = 2147483647;
  // Written as -2147483647 - 1 because 2147483648 does not fit an int, so a plain -2147483648 is
  // the negation of a wider literal. The result is the lowest int32_t.
  description.PositionMin = -2147483647 - 1;

  // The order matters. The lists are built from the map, the hook builds the instruction table
  // before any instruction is looked up, and the interruption kinds repeat those lookups once the
  // table exists.
  FillRegisterLists(description);
  FillInstructionHooks(description, hooks);
  FillInterruptionKinds(description);
  FillRegisterTexts(description);
  // Each description gets its own newly built error groups from FillDeviceErrors.
  description.Errors = FillDeviceErrors();
  description.DecodeProgramInstruction = hooks.DecodeProgramInstruction;
  return description;
}
