// The main of the GEMPSY test programs: the tests need an application object
// for their event loop (sockets, timers) and, for the dialog, widgets.

#include <gtest/gtest.h>

#ifdef GEMPSY_TEST_WIDGETS
#include <QApplication>
using TApplication = QApplication;
#else
#include <QCoreApplication>
using TApplication = QCoreApplication;
#endif

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests (ctest's discovery) runs without the tests' environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
