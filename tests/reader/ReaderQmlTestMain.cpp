// The reader screen's Qt Quick tests: the static QML modules they use, and a fixture that makes
// transcription folders and plays them on a manual output, registered as ReaderTest.ReaderFixture.
#include "ReaderScreenFixture.h"
#include "TestHome.h"

#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

Q_IMPORT_QML_PLUGIN(Brisola_UiPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_LibraryPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_ReaderPlugin)

class ReaderQmlSetup : public QObject {
    Q_OBJECT

public slots:
    void qmlEngineAvailable(QQmlEngine *)
    {
        if (m_fixture)
            return;
        m_fixture = new brisola::test::ReaderScreenFixture(m_home.path(),
                                                           brisola::AudioOutputFactory::Kind::Manual, this);
        qmlRegisterSingletonInstance("ReaderTest", 1, 0, "ReaderFixture", m_fixture);
    }

private:
    brisola::test::TestHome m_home;
    brisola::test::ReaderScreenFixture *m_fixture = nullptr;
};

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ReaderQmlSetup setup;
    return quick_test_main_with_setup(argc, argv, "reader", nullptr, &setup);
}

#include "ReaderQmlTestMain.moc"
