// QMB72_metr: a QMB72 module with its mezzanine boards as a sixteen-channel frequency and period
// meter.
#include "mainwindow.h"
#include "program_setup.h"

int main(int argc, char **argv) {
    return NQMeasMainWindow::runProgram<MainWindow>(argc, argv, QStringLiteral("QMB72_metr"),
                                                    installQmb72Program);
}
