// Runs the gate's Qt Quick tests with a GateFixture singleton (module Brisola.UpdatesTest).
#include "GateFixture.h"
#include "TestHome.h"

#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

Q_IMPORT_QML_PLUGIN(Brisola_UiPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_UpdatesPlugin)

class Setup : public QObject {
    Q_OBJECT
public slots:
    // Called by quick_test_main_with_setup once the engine exists; the fixture is parented to the
    // engine, so it is deleted with it.
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        qmlRegisterSingletonInstance("Brisola.UpdatesTest", 1, 0, "GateFixture",
                                     new brisola::test::GateFixture(engine));
    }
};

int main(int argc, char **argv)
{
    brisola::test::TestHome home;
    // Tests run offscreen, with no display, unless the caller already chose a platform.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    Setup setup;
    return quick_test_main_with_setup(argc, argv, "updates_qml_tests", nullptr, &setup);
}

#include "GateQmlTestMain.moc"
