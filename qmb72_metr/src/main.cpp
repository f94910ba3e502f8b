// QMB72_metr: a QMB72 module with its mezzanine boards as a sixteen-channel frequency and period
// meter.
#include "mainwindow.h"
#include "program_setup.h"

#include <QApplication>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Norvek"));
    QCoreApplication::setApplicationName(QStringLiteral("QMB72_metr"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("norvek.local"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));
    installQmb72Program();
    MainWindow window;
    window.show();
    window.reset();
    return app.exec();
}
