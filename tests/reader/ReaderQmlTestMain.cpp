// The reader screen's Qt Quick tests: the static QML modules they use, a fixture that makes
// transcription folders and plays them on a manual output, registered as ReaderTest.ReaderFixture,
// and ReaderTest.ScoreFiles, which replaces a score on disk.
#include "ReaderScreenFixture.h"
#include "TestHome.h"

#include <QDateTime>
#include <QFile>
#include <QQmlEngine>
#include <QUrl>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

Q_IMPORT_QML_PLUGIN(Brisola_UiPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_LibraryPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_ReaderPlugin)

// Replaces a file by a copy of another, as a program saving over it would: with a later time.
class ScoreFiles : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    Q_INVOKABLE bool replaceFile(const QUrl &file, const QUrl &with)
    {
        const QString path = file.toLocalFile();
        const QString copy = path + QStringLiteral(".new");
        QFile::remove(copy);
        if (!QFile::copy(with.toLocalFile(), copy))
            return false;
        QFile replaced(copy);
        if (!replaced.open(QIODevice::ReadWrite) ||
            !replaced.setFileTime(QDateTime::currentDateTimeUtc().addSecs(60),
                                  QFileDevice::FileModificationTime))
            return false;
        replaced.close();
        QFile::remove(path);
        return QFile::rename(copy, path);
    }
};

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
        qmlRegisterSingletonInstance("ReaderTest", 1, 0, "ScoreFiles", new ScoreFiles(this));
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
