// The program's entry: the main block.
#include "MainBlock.h"

int main(int argc, char **argv) { return RunMainBlock(argc, argv); }
