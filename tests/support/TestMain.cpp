// The one main of every GoogleTest program. It isolates the process in a temporary home (no test
// touches the real user folders) and creates the Qt application object the code under test needs.
#include "TestHome.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#ifdef BRISOLA_TEST_GUI
#include <QGuiApplication>
#endif

#include <cstdio>
#include <cstring>
#include <memory>

int main(int argc, char **argv)
{
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        listing = listing || std::strcmp(argv[i], "--gtest_list_tests") == 0;
    ::testing::InitGoogleMock(&argc, argv);
    if (listing)
        return RUN_ALL_TESTS();

    brisola::test::TestHome home;
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef BRISOLA_TEST_GUI
    if (qgetenv("BRISOLA_TEST_NEEDS_DISPLAY") == "1" && !qEnvironmentVariableIsSet("DISPLAY")) {
        std::fprintf(stderr, "This test needs an X display: run it under xvfb-run (scripts/test does).\n");
        return 1;
    }
    QGuiApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    QCoreApplication::setOrganizationName(QStringLiteral("Brisola"));
    QCoreApplication::setApplicationName(QStringLiteral("BrisolaTests"));
    return RUN_ALL_TESTS();
}
