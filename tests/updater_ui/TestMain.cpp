// The wizard tests run on the offscreen platform with a configuration folder of their own.
#include "OffscreenTestMain.h"

int main(int argc, char **argv) { return RunOffscreenTests(argc, argv, "tvk-tests-updater-ui"); }
