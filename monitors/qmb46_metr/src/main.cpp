// QMB46_metr: live readings of the inputs of one QMB46 module.
#include "qmb46metr.h"

int main(int argc, char* argv[]) { return Qmb46Main(argc, argv) < 0 ? 1 : 0; }
