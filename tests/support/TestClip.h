#pragma once

#include "TestTimeLimit.h"

#include <QProcess>
#include <QString>
#include <QtGlobal>

namespace brisola::test {

// Writes a one-second MPEG-4 clip of ffmpeg's test picture (64x48, 10 frames a second) to `file`,
// with a tone on a sound track when asked. False, with ffmpeg's words in the log, where it failed.
inline bool makeTestClip(const QString &ffmpeg, const QString &file, bool withSound = false)
{
    QStringList arguments{QStringLiteral("-v"), QStringLiteral("error"),
                          QStringLiteral("-f"), QStringLiteral("lavfi"),
                          QStringLiteral("-i"), QStringLiteral("testsrc=size=64x48:rate=10:duration=1")};
    if (withSound)
        arguments << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
                  << QStringLiteral("sine=frequency=440:duration=1") << QStringLiteral("-c:a")
                  << QStringLiteral("aac") << QStringLiteral("-shortest");
    arguments << QStringLiteral("-c:v") << QStringLiteral("mpeg4") << file;
    QProcess make;
    make.start(ffmpeg, arguments);
    const bool made = make.waitForFinished(testTimeLimitMs()) && make.exitStatus() == QProcess::NormalExit &&
                      make.exitCode() == 0;
    if (!made)
        qWarning("ffmpeg could not make %s: %s", qPrintable(file), make.readAllStandardError().constData());
    return made;
}

} // namespace brisola::test
