// The main of every Qt Quick Test program: imports the static QML plugins the tests use and runs
// the tst_*.qml files in a temporary home.
#include "QmlTestPlugins.h"
#include "TestHome.h"

#include <QtQuickTest>

int main(int argc, char **argv)
{
    brisola::test::TestHome home;
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return quick_test_main(argc, argv, "brisola", nullptr);
}
