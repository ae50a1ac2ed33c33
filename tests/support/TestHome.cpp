/*
 * Implements TestHome. The constructor first records each variable in kVariables, as its old value
 * or as nullopt when unset. It then creates subfolders of the temporary directory and points the
 * variables at them. The destructor restores the saved values and unsets the ones that were unset.
 */
#include "TestHome.h"

#include <QDir>
#include <QStandardPaths>

namespace brisola::test {

namespace {
const char *const kVariables[] = {"HOME",           "XDG_DATA_HOME",  "XDG_CONFIG_HOME",
                                  "XDG_CACHE_HOME", "XDG_STATE_HOME", "TMPDIR"};
}

TestHome::TestHome()
{
    for (const char *name : kVariables) {
        // A variable that is set but empty is kept apart from one that is unset, so the destructor
        // puts the empty value back instead of removing it.
        m_saved[name] = qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
    }
    const QDir root(m_dir.path());
    const auto set = [&](const char *name, const QString &sub) {
        // HOME gets the root itself; the others get a subfolder, for example XDG_CACHE_HOME
        // becomes the root's .cache.
        const QString full = sub.isEmpty() ? root.path() : root.filePath(sub);
        QDir().mkpath(full);
        qputenv(name, QFile::encodeName(full));
    };
    set("HOME", QString());
    set("XDG_DATA_HOME", QStringLiteral(".local/share"));
    set("XDG_CONFIG_HOME", QStringLiteral(".config"));
    set("XDG_CACHE_HOME", QStringLiteral(".cache"));
    set("XDG_STATE_HOME", QStringLiteral(".local/state"));
    set("TMPDIR", QStringLiteral("tmp"));
}

TestHome::~TestHome()
{
    for (const auto &[name, value] : m_saved) {
        if (value)
            qputenv(name.constData(), *value);
        else
            qunsetenv(name.constData());
    }
}

QString TestHome::dataHome() const
{
    return QDir(m_dir.path()).filePath(QStringLiteral(".local/share"));
}
QString TestHome::configHome() const
{
    return QDir(m_dir.path()).filePath(QStringLiteral(".config"));
}
QString TestHome::tempPath() const
{
    return QDir(m_dir.path()).filePath(QStringLiteral("tmp"));
}

QString fixturePath(const QString &relative)
{
    // An empty BRISOLA_FIXTURES counts as unset and falls back to the built-in directory.
    const QByteArray root = qgetenv("BRISOLA_FIXTURES");
    return QDir(root.isEmpty() ? QStringLiteral(BRISOLA_FIXTURES_DIR) : QString::fromLocal8Bit(root))
        .filePath(relative);
}

} // namespace brisola::test
