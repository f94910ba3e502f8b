// QMB63_metr: live readings of the mezzanine boards of one QMB63 carrier.
#include "qmb63metr.h"

int main(int argc, char* argv[]) { return Qmb63Main(argc, argv) < 0 ? 1 : 0; }
