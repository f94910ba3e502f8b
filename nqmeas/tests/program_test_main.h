// The main() of a program's tests: a QApplication named `applicationName`, with a settings
// directory of its own and the C locale, so no test touches the user's settings and numbers read
// the same everywhere.
#pragma once

int runProgramTests(int argc, char **argv, const char *applicationName);
