// Qt Quick Tests of the root view over the real screens: the web engine is set up before the
// application exists, and each test gets an editor's transcription fixture as `Fixture`.
#include "EditorFixture.h"
#include "TestHome.h"

#include "render/FontLoader.h"
#include "render/output/ChartPageSchemeHandler.h"

#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

Q_IMPORT_QML_PLUGIN(Brisola_AppPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_UiPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_LibraryPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_ScreensPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_AccountPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_UpdatesPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_Screens_LibraryPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_Screens_WorkspacePlugin)
Q_IMPORT_QML_PLUGIN(Brisola_EditorPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_ReaderPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_Render_WebPlugin)

namespace {

class Setup : public QObject {
    Q_OBJECT

public slots:
    void applicationAvailable() { brisola::FontLoader::registerBrandFonts(); }
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        auto *fixture = new brisola::test::EditorFixture(m_root.path(),
                                                         brisola::AudioOutputFactory::Kind::Manual, engine);
        qmlRegisterSingletonInstance("EditorTest", 1, 0, "Fixture", fixture);
    }

private:
    QTemporaryDir m_root;
};

} // namespace

int main(int argc, char **argv)
{
    brisola::test::TestHome home;
    brisola::registerChartPageScheme();
    QtWebEngineQuick::initialize();
    Setup setup;
    return quick_test_main_with_setup(argc, argv, "app_route", nullptr, &setup);
}

#include "RouteTestMain.moc"
