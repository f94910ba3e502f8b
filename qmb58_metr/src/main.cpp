// QMB58_metr: a QMB58 module as a four-channel software multimeter.
#include "mainwindow.h"
#include "qmb58program.h"

#include <QApplication>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Norvek"));
    QCoreApplication::setApplicationName(QStringLiteral("QMB58_metr"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("norvek.local"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));
    installQmb58Program();
    MainWindow window;
    window.show();
    window.reset();
    return app.exec();
}
