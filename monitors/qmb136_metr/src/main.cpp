// QMB136_metr: live readings of the 16 inputs of one QMB136 module, voltage or resistance.
#include "qmb136metr.h"

int main(int argc, char* argv[]) { return Qmb136Main(argc, argv) < 0 ? 1 : 0; }
