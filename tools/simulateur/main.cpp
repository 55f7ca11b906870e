#include "Simulateur.h"
#include "SystemeFenetres.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTextStream>

#include <cstdio>
#include <memory>

int main(int argc, char *argv[])
{
    // Painting the screen (--image) needs fonts, hence a GUI application; it
    // never shows a window, so it runs offscreen unless told otherwise.
    bool image = false;
    for (int i = 1; i < argc; ++i)
        image = image || QByteArray(argv[i]).startsWith("--image");
    std::unique_ptr<QCoreApplication> application;
    if (image) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        SystemeFenetres::PrepareDossierExecution();
        application = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        application = std::make_unique<QCoreApplication>(argc, argv);
    }
    QTextStream sortie(stdout);
    QTextStream erreurs(stderr);
    return ExecuteSimulateur(QCoreApplication::arguments().mid(1), sortie, erreurs);
}
