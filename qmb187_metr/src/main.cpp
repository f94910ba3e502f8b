// QMB187_metr: turns one QMB187 module into a live two-channel multimeter.
#include "mainwindow.h"
#include "program_setup.h"

#include <QApplication>

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Norvek"));
    QCoreApplication::setApplicationName(QStringLiteral("QMB187_metr"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("norvek.local"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));
    setUpQmb187Program();

    MainWindow window;
    window.show();
    window.reset();
    return app.exec();
}
