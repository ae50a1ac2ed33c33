// Qt Quick Tests of the chart editor screen: the web engine is set up before the application
// exists, and each test gets the transcription fixture as the singleton `Fixture`.
#include "EditorFixture.h"
#include "TestHome.h"

#include "render/FontLoader.h"
#include "render/output/ChartPageSchemeHandler.h"

#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

Q_IMPORT_QML_PLUGIN(Brisola_UiPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_EditorPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_Render_WebPlugin)

namespace {

class Setup : public QObject {
    Q_OBJECT

public slots:
    void applicationAvailable() { brisola::FontLoader::registerBrandFonts(); }
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        // The chart web view's module lies at the resource root.
        engine->addImportPath(QStringLiteral("qrc:/"));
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
    return quick_test_main_with_setup(argc, argv, "editor_screen", nullptr, &setup);
}

#include "EditorQmlTestMain.moc"
