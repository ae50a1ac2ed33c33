/*
 * Adds --no-sandbox once to the web engine's Chromium flags environment variable, only for the
 * superuser and before the engine starts, keeping any flags already set.
 */
#include "app/WebEngineStartup.h"

#include <QList>

namespace brisola::WebEngineStartup {

namespace {

const QByteArray variable = "QTWEBENGINE_CHROMIUM_FLAGS";
const QByteArray noSandbox = "--no-sandbox";

bool hasNoSandbox(const QByteArray &flags)
{
    // Splitting the whitespace-normalised flags into words matches the flag only as a whole word,
    // so "--no-sandboxed" does not count.
    const QList<QByteArray> words = flags.simplified().split(' ');
    return words.contains(noSandbox);
}

} // namespace

QByteArray withoutSandbox(const QByteArray &flags)
{
    if (hasNoSandbox(flags))
        return flags;
    const QByteArray kept = flags.trimmed();
    // Outer whitespace is trimmed before appending, so " --foo " becomes "--foo --no-sandbox".
    return kept.isEmpty() ? noSandbox : kept + ' ' + noSandbox;
}

QString prepare(bool isSuperuser)
{
    if (!isSuperuser)
        return {};
    const QByteArray flags = qgetenv(variable.constData());
    if (hasNoSandbox(flags))
        return {};
    qputenv(variable.constData(), withoutSandbox(flags));
    return QStringLiteral("Brisola runs as root: the chart pages' web engine is started without its "
                          "sandbox (--no-sandbox). Run Brisola as an ordinary user to keep it.");
}

} // namespace brisola::WebEngineStartup
