#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <map>
#include <optional>

namespace brisola::test {

// Points HOME, the XDG folders and TMPDIR at a fresh temporary tree for as long as it lives, so a
// test never reads or writes the real user's library, preferences or keyring. QStandardPaths reads
// these variables on every call, so the change takes effect at once.
class TestHome {
public:
    TestHome();
    ~TestHome();
    TestHome(const TestHome &) = delete;
    TestHome &operator=(const TestHome &) = delete;

    QString path() const { return m_dir.path(); }
    QString dataHome() const;   // XDG_DATA_HOME (GenericDataLocation)
    QString configHome() const; // XDG_CONFIG_HOME (QSettings)
    QString tempPath() const;   // TMPDIR (QDir::tempPath)

private:
    QTemporaryDir m_dir;
    std::map<QByteArray, std::optional<QByteArray>> m_saved;
};

// Absolute path of a file under tests/fixtures.
QString fixturePath(const QString &relative);

} // namespace brisola::test
