#pragma once

#include "FakeEngineService.h"
#include "TaskOutcome.h"
#include "library/FilePanel.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <optional>

namespace brisola::test {

inline void writeFile(const QString &path, const QByteArray &bytes = {})
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// A folder `name` under `root` holding empty files (or sub-folders, for names ending in "/").
inline QString makeFolder(const QString &root, const QString &name, const QStringList &entries)
{
    const QString folder = QDir(root).filePath(name);
    QDir().mkpath(folder);
    for (const QString &entry : entries) {
        if (entry.endsWith(u'/'))
            QDir().mkpath(QDir(folder).filePath(entry));
        else
            writeFile(QDir(folder).filePath(entry));
    }
    return folder;
}

inline QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An open panel that answers at once with a prepared choice.
class FakeFilePanel final : public FilePanel {
public:
    std::optional<QUrl> answer;
    int shown = 0;
    Request lastRequest;

    QCoro::Task<std::optional<QUrl>> chooseFile(Request request) override
    {
        ++shown;
        lastRequest = std::move(request);
        std::optional<QUrl> choice = answer; // co_return may move from what it is given
        co_return choice;
    }
};

} // namespace brisola::test
