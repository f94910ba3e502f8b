// QMB58_metr: a QMB58 module as a four-channel software multimeter.
#include "mainwindow.h"
#include "qmb58program.h"

int main(int argc, char **argv) {
    return NQMeasMainWindow::runProgram<MainWindow>(argc, argv, QStringLiteral("QMB58_metr"),
                                                    installQmb58Program);
}
