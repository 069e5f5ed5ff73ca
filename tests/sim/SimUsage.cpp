/*
 * Builds the usage text once and hands out a reference to it, and scans a command line for a
 * request for that text. SimUsageText keeps the text in a function-local static, so every call
 * returns the same string. SimHelpAsked needs only argc and argv and looks at nothing else.
 */
#include "SimUsage.h"

#include <cstring>

// The static is built on the first call; C++ makes that thread-safe. The returned reference stays
// valid until the program ends.
const std::string &SimUsageText() {
  // Wrapped lines are indented to line up under the first line's text or the description column. A
  // new option should keep that layout so the printed help stays aligned.
  static const std::string text =
      "usage: tvk-sim --port N [--slave ID] [--model NAME] [--pace BAUD] [--run 0|1] [--debug-run 0|1]\n"
      "               [--motion 0|1] [--program FILE] [--service-program FILE] [--fault SPEC]...\n"
      "               [--read-fault SPEC]...\n"
      "       tvk-sim --bootloader --port N [--ascii] [--slave ID] [--hw MAJOR.MINOR] [--fw MAJOR.MINOR]\n"
      "               [--boot-version MAJOR.MINOR] [--in-boot] [--pace BAUD] [--off-echo COIL[,N]]...\n"
      "               [--image FILE]\n"
      "       tvk-sim --help\n"
      "\n"
      "Serves a simulated driver (or, with --bootloader, its bootloader) on a pseudo-terminal linked\n"
      "as COM<N> in the port folder ($TVK_PORTS_DIR) until Ctrl-C or SIGTERM.\n"
      "\n"
      "  --port N                 the port number 1..256 of the link COM<N>\n"
      "  --slave ID               the slave address (default 1)\n"
      "  --model NAME             \"base\" (default: every register 0), \"KOVA-Tovi ver.2\",\n"
      "                           \"KOVA-Tovi ver.3\", \"KOVA-Brenn\", \"KOVA-Cosk\", \"unknown-hw\" or\n"
      "                           \"old-firmware\"\n"
      "  --pace BAUD              replies at the character time of a line of that speed (0: at once)\n"
      "  --run 0|1                1: the driver starts in RUN (default STOP)\n"
      "  --debug-run 0|1          1: RUN while it debugs its program, STOP again after\n"
      "  --motion 0|1             1: motion commands move the motor\n"
      "  --program FILE           the main program, an instruction-list text file\n"
      "  --service-program FILE   the service program, an instruction-list text file\n"
      "  --fault SPEC             a fault switch, e.g. late,address=0x8003,delay=200,times=-1\n"
      "  --read-fault SPEC        short-sector, lines-count=N, rom-busy or silent-from=K\n"
      "  --bootloader             the simulated bootloader (Modbus RTU unless --ascii)\n"
      "  --ascii                  Modbus ASCII\n"
      "  --hw, --fw, --boot-version MAJOR.MINOR\n"
      "                           the hardware, firmware and bootloader versions it reports\n"
      "  --in-boot                already in its bootloader\n"
      "  --off-echo COIL[,N]      the Nth write of COIL (every one without N) is echoed OFF and not done\n"
      "  --image FILE             first writes FILE, a firmware image this bootloader takes: its\n"
      "                           hardware version, firmware one major version above its own\n"
      "  --help, -h               this text\n";
  return text;
}

bool SimHelpAsked(int argc, char **argv) {
  // Starts at 1 to skip the program name and needs an exact match, so "--help=1" does not count.
  // Position is not checked: in "--model -h" the value "-h" still asks for help.
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return true;
  // Also reached when there are no arguments (argc 1).
  return false;
}
