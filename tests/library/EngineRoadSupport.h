#pragma once

// What the end-to-end import test and the import benchmark share: a synthesised song, the real
// engine installed into a private engine root, and the web engine set up for the chart PDF.
#include "engine/EngineClient.h"
#include "library/EngineClientService.h"
#include "render/output/ChartPageSchemeHandler.h"

#include "TestTimeLimit.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QtEndian>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

namespace brisola::test {

// The web engine needs its URL scheme and context sharing before the application object exists.
inline const bool importWebEngineReady = [] {
    registerChartPageScheme();
    QtWebEngineQuick::initialize();
    return true;
}();

// A 16-bit stereo WAV file: a I-vi-IV-V progression (one chord a bar, 120 bpm, 4/4) with a bass
// note, a kick on every beat and a click on the off-beats.
inline bool writeSong(const QString &path, double seconds)
{
    constexpr int rate = 22050;
    constexpr double beat = 0.5;
    constexpr double twoPi = 6.283185307179586;
    const int roots[] = {48, 57, 53, 55}; // C3, A3, F3, G3
    const int thirds[] = {4, 3, 4, 4};    // major, minor, major, major
    const auto hz = [](double midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); };
    const auto frames = static_cast<std::int64_t>(seconds * rate);
    QByteArray pcm;
    pcm.reserve(static_cast<qsizetype>(frames * 4));
    for (std::int64_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        const int bar = static_cast<int>(t / (4 * beat)) % 4;
        const double inBeat = std::fmod(t, beat);
        const double root = hz(roots[bar]);
        const double third = hz(roots[bar] + thirds[bar]);
        const double fifth = hz(roots[bar] + 7);
        const double bass = hz(roots[bar] - 12);
        const double pad = 0.12 * (std::sin(twoPi * root * t) + std::sin(twoPi * third * t) +
                                   std::sin(twoPi * fifth * t) + std::sin(twoPi * 2 * root * t));
        const double low = 0.2 * std::sin(twoPi * bass * t) * std::exp(-3 * inBeat);
        const double kick =
            0.5 * std::sin(twoPi * (50 + 80 * std::exp(-30 * inBeat)) * inBeat) * std::exp(-18 * inBeat);
        const double offBeat = std::fmod(t + beat / 2, beat);
        const double click = 0.15 * std::sin(twoPi * 3000 * offBeat) * std::exp(-120 * offBeat);
        const double sample = std::clamp(pad + low + kick + click, -1.0, 1.0);
        const auto value = qToLittleEndian(static_cast<qint16>(sample * 30000));
        pcm.append(reinterpret_cast<const char *>(&value), 2);
        pcm.append(reinterpret_cast<const char *>(&value), 2);
    }
    QByteArray header;
    const auto u32 = [&](quint32 v) {
        const quint32 le = qToLittleEndian(v);
        header.append(reinterpret_cast<const char *>(&le), 4);
    };
    const auto u16 = [&](quint16 v) {
        const quint16 le = qToLittleEndian(v);
        header.append(reinterpret_cast<const char *>(&le), 2);
    };
    header += "RIFF";
    u32(static_cast<quint32>(36 + pcm.size()));
    header += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(2);
    u32(rate);
    u32(rate * 4);
    u16(4);
    u16(16);
    header += "data";
    u32(static_cast<quint32>(pcm.size()));
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(header) == header.size() &&
           file.write(pcm) == pcm.size();
}

// Installs the engine program into `root` with its own install script; the error text, or empty.
inline QString installEngine(const QString &installScript, const QString &serverBinary, const QString &root)
{
    QProcess install;
    install.start(QStringLiteral("/bin/sh"), {installScript, root, serverBinary});
    if (!install.waitForFinished(brisola::test::testTimeLimitMs()))
        return QStringLiteral("the install script did not finish");
    if (install.exitStatus() != QProcess::NormalExit || install.exitCode() != 0)
        return QString::fromLocal8Bit(install.readAllStandardError());
    return {};
}

// Whether this test program was built with the engine program and its install script.
inline bool builtEngineAvailable()
{
#ifdef BRISOLA_ENGINE_SERVER
    return QFileInfo::exists(QString::fromUtf8(BRISOLA_ENGINE_INSTALL_SCRIPT));
#else
    return false;
#endif
}

// Installs the engine program this test was built with into `root`; the error text, or empty.
inline QString installBuiltEngine(const QString &root)
{
#ifdef BRISOLA_ENGINE_SERVER
    return installEngine(QString::fromUtf8(BRISOLA_ENGINE_INSTALL_SCRIPT),
                         QString::fromUtf8(BRISOLA_ENGINE_SERVER), root);
#else
    Q_UNUSED(root);
    return QStringLiteral("the engine program is not configured in this build");
#endif
}

// The real engine client on a private engine root, with its log and ledger beside it.
inline std::unique_ptr<EngineClientService> engineOn(const QString &root, const QString &scratch)
{
    EngineClient::Options options;
    options.root = root;
    options.logFolder = QDir(scratch).filePath(QStringLiteral("engine-log"));
    options.ledgerPath = QDir(scratch).filePath(QStringLiteral("engine-ledger.json"));
    QDir().mkpath(options.logFolder);
    return std::make_unique<EngineClientService>(std::make_unique<EngineClient>(options));
}

// The places of an end-to-end import in a scratch home: the engine installed in its own root, a
// 24-second synthesised song in the Music folder, the library and the documents folder.
struct EngineRoad {
    QString engineRoot;
    QString audio;
    QString libraryRoot;
    QString documents;
    QString problem; // what went wrong while preparing, or empty
};

inline EngineRoad prepareEngineRoad(const QString &homePath, const QString &dataHome)
{
    EngineRoad road;
    road.engineRoot = QDir(homePath).filePath(QStringLiteral("engine-root"));
    road.audio = QDir(homePath).filePath(QStringLiteral("Music/Synth Bossa.wav"));
    road.libraryRoot = QDir(dataHome).filePath(QStringLiteral("Brisola/Library"));
    road.documents = QDir(homePath).filePath(QStringLiteral("Documents"));
    road.problem = installBuiltEngine(road.engineRoot);
    if (road.problem.isEmpty() && !writeSong(road.audio, 24))
        road.problem = QStringLiteral("the song could not be written");
    return road;
}

} // namespace brisola::test
