// The main of the widget test programs: a QApplication, offscreen unless the
// environment names a platform, with the fonts of polices.conf.in alone.
#include "SystemeFenetres.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // ctest's discovery lists the tests without the tests' environment: never
    // ask for a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A window's size follows its fonts: the machine's own (a font package
    // more, Liberation standing in for Times New Roman...) would change what
    // the tests measure.
    qputenv("FONTCONFIG_FILE", QUILLON_POLICES_CONF);
    SystemeFenetres::PrepareDossierExecution();
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
