// Qt Quick Tests of the root view over the real screens: the web engine is set up before the
// application exists, and each test gets an editor's transcription fixture as `Fixture`.
#include "EditorFixture.h"
#include "RecordingDesktopServices.h"
#include "TestHome.h"

#include "render/FontLoader.h"
#include "render/output/ChartPageSchemeHandler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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
Q_IMPORT_QML_PLUGIN(Brisola_EditorPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_ReaderPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_Render_WebPlugin)

namespace {

// The desktop the tests hand the root view, as QML reads it: what the screens asked of it and the
// folder its dialog answers with.
class DesktopProbe : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *services READ services CONSTANT)
    Q_PROPERTY(QString folderAnswer READ folderAnswer WRITE setFolderAnswer)
    Q_PROPERTY(QStringList revealedItems READ revealedItems)
    Q_PROPERTY(QStringList folderRequests READ folderRequests)

public:
    using QObject::QObject;

    QObject *services() { return &m_desktop; }
    QString folderAnswer() const { return m_desktop.folderAnswer; }
    void setFolderAnswer(const QString &path) { m_desktop.folderAnswer = path; }
    QStringList revealedItems() const { return m_desktop.revealedItems; }
    QStringList folderRequests() const { return m_desktop.folderRequests; }

    // A fresh empty folder that lives as long as the test program.
    Q_INVOKABLE QString makeFolder()
    {
        const QString path = m_folders.filePath(QString::number(++m_made));
        return QDir().mkpath(path) ? path : QString();
    }
    Q_INVOKABLE bool copyFile(const QString &from, const QString &to)
    {
        return QDir().mkpath(QFileInfo(to).absolutePath()) && QFile::copy(from, to);
    }

private:
    brisola::RecordingDesktopServices m_desktop;
    QTemporaryDir m_folders;
    int m_made = 0;
};

class Setup : public QObject {
    Q_OBJECT

public slots:
    void applicationAvailable() { brisola::FontLoader::registerBrandFonts(); }
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        auto *fixture = new brisola::test::EditorFixture(m_root.path(),
                                                         brisola::AudioOutputFactory::Kind::Manual, engine);
        qmlRegisterSingletonInstance("EditorTest", 1, 0, "Fixture", fixture);
        qmlRegisterSingletonInstance("EditorTest", 1, 0, "Desktop", new DesktopProbe(engine));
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
