// QMB187_metr: turns one QMB187 module into a live two-channel multimeter.
#include "mainwindow.h"
#include "program_setup.h"

int main(int argc, char *argv[]) {
    return NQMeasMainWindow::runProgram<MainWindow>(argc, argv, QStringLiteral("QMB187_metr"),
                                                    setUpQmb187Program);
}
