/*
 * Builds a throwaway engine root inside a QTemporaryDir for the engine tests. The constructor
 * creates the scripts and models folders, writes a start script that execs the fake engine program
 * with BZServer put before the script's own arguments, and writes the fake's JSON config. Tests
 * point an EngineClient at this root through options(). Afterwards they read back what the fake
 * recorded under fake-engine-records: one JSON line per request and one launch-<pid>.json per
 * started process. readAll and processAlive are free helpers, and readAll turns any unreadable
 * file into an empty array.
 */
#include "FakeEngineRoot.h"

#include <QDir>
#include <QFile>
#include <QTextStream>

#include <cerrno>
#include <csignal>

namespace brisola::test {

FakeEngineRoot::FakeEngineRoot(const nlohmann::json &config)
{
    // Making the scripts folder also creates root() itself, which setConfig needs before it can
    // write the config file at the end of the constructor.
    QDir().mkpath(root() + QStringLiteral("/scripts"));
    QDir().mkpath(root() + QStringLiteral("/models"));
    const QString script = root() + QStringLiteral("/scripts/BZRunServer.sh");
    QFile file(script);
    file.open(QIODevice::WriteOnly);
    file.write("#!/bin/sh\nexec '" BRISOLA_FAKE_ENGINE "' BZServer \"$@\"\n");
    file.close();
    // Owner-only read, write and execute; without the execute bit the launch path could not run
    // the script.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    setConfig(config);
}

void FakeEngineRoot::setConfig(const nlohmann::json &config) const
{
    QFile file(root() + QStringLiteral("/fake-engine.json"));
    // Truncate, so a shorter config never keeps the tail of an earlier, longer one.
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(QByteArray::fromStdString(config.dump()));
}

EngineClient::Options FakeEngineRoot::options() const
{
    EngineClient::Options options;
    options.root = root();
    options.logFolder = m_dir.filePath(QStringLiteral("log"));
    options.ledgerPath = m_dir.filePath(QStringLiteral("state/engine-processes.json"));
    options.stopGrace = std::chrono::milliseconds(1500);
    return options;
}

std::vector<nlohmann::json> FakeEngineRoot::requests() const
{
    std::vector<nlohmann::json> out;
    QFile file(root() + QStringLiteral("/fake-engine-records/requests.jsonl"));
    if (!file.open(QIODevice::ReadOnly))
        return out;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (!line.isEmpty())
            out.push_back(nlohmann::json::parse(line.toStdString(), nullptr, false));
    }
    return out;
}

std::vector<nlohmann::json> FakeEngineRoot::requests(const QString &method, const QString &path) const
{
    std::vector<nlohmann::json> out;
    for (const auto &request : requests()) {
        // value() yields an empty string for a missing key, so a record without method or path
        // matches only an empty argument.
        if (request.value("method", "") == method.toStdString() &&
            request.value("path", "") == path.toStdString())
            out.push_back(request);
    }
    return out;
}

std::vector<nlohmann::json> FakeEngineRoot::launches() const
{
    std::vector<nlohmann::json> out;
    const QDir records(root() + QStringLiteral("/fake-engine-records"));
    for (const QString &name : records.entryList({QStringLiteral("launch-*.json")}, QDir::Files))
        out.push_back(nlohmann::json::parse(readAll(records.filePath(name)).toStdString(), nullptr, false));
    return out;
}

nlohmann::json FakeEngineRoot::launchOf(qint64 pid) const
{
    return nlohmann::json::parse(
        readAll(root() + QStringLiteral("/fake-engine-records/launch-%1.json").arg(pid)).toStdString(),
        nullptr, false);
}

QString FakeEngineRoot::writeAudio(const QString &name, const QByteArray &bytes) const
{
    const QString path = m_dir.filePath(QStringLiteral("audio/") + name);
    // Creates any folders the name contains, so a name such as "sub/a.wav" also works.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool processAlive(qint64 pid)
{
    // kill with signal 0 only probes. Failure with ESRCH means there is no such process, while
    // other failures, such as EPERM, still count as existing.
    if (pid <= 0 || (::kill(pid_t(pid), 0) != 0 && errno == ESRCH))
        return false;
    const QByteArray stat = readAll(QStringLiteral("/proc/%1/stat").arg(pid));
    // The command name in /proc/<pid>/stat sits in parentheses and may itself contain ')', so the
    // last one ends it, and the state letter follows one space later. For "42 (sh) S 1", close is
    // 6 and stat.at(8) is 'S'. An unreadable stat gives an empty array, so close is -1 and the
    // result is false.
    const qsizetype close = stat.lastIndexOf(')');
    return close >= 0 && stat.size() > close + 2 && stat.at(close + 2) != 'Z';
}

} // namespace brisola::test
