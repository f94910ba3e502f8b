// Every QMB72_metr test runs inside a QApplication with its own settings directory and a fixed
// locale, so no test touches the user's settings.
#include "program_test_main.h"

int main(int argc, char **argv) { return runProgramTests(argc, argv, "QMB72_metr_test"); }
