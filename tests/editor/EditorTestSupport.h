/*
 * Builds the fixed chart documents and the editor set-up shared by the chart editor tests.
 * makeChart gives a synced chart of any length; EditorTest makes one transcription folder in a
 * test home and a project store over a scripted engine. A test writes a chart with writeChart, or
 * writes and opens in one step with openChart, and each open makes a new editor that owns a fresh
 * recording player.
 */
#pragma once

#include "FakeEngineService.h"
#include "RecordingPracticePlayer.h"
#include "TestHome.h"
#include "TestLoop.h"

#include "chart/ChartDocumentStore.h"
#include "editor/ChartEditorViewModel.h"
#include "library/ProjectStore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace brisola::test {

// A chart of `count` bars in 4/4, one beat every half second from 0 s, downbeats flagged.
inline ChartDocument makeChart(int count, bool downbeats = true)
{
    ChartDocument document;
    document.metadata.title = QStringLiteral("Blue Bossa");
    // A fixed creation time, the same on every run, with the update time equal to it.
    document.metadata.createdAt = QDateTime(QDate(2026, 1, 5), QTime(9, 30), QTimeZone::utc());
    document.metadata.updatedAt = document.metadata.createdAt;
    document.sync.source = ChartSyncMap::Source::detectedDownbeats;
    for (int m = 0; m < count; ++m) {
        ChartMeasure measure;
        measure.number = m + 1;
        measure.sourceIndex = m;
        // The measure is copied into the document before its beats are added, so the beats take
        // their measure id from the local copy; the id is the same in both.
        document.measures.push_back(measure);
        // Beat b of measure m falls at 0.5 × (4m + b) seconds: measure 2, beat 1 is at 4.5 s. Only
        // beat 0 is flagged as a downbeat, and only when downbeats is set.
        for (int b = 0; b < 4; ++b)
            document.sync.beats.push_back(
                ChartBeat{newUuid(), measure.id, b, 0.5 * (4 * m + b), downbeats && b == 0});
    }
    return document;
}

inline QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty, the same as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One transcription folder, a real library store over the scripted engine, and editors opened on
// it with a recording player.
class EditorTest : public ::testing::Test {
protected:
    // The home is declared first because the folder path below is built from it during member
    // initialisation.
    TestHome home;
    QString folder = QDir(home.path()).filePath(QStringLiteral("Library/blue-bossa"));
    BrizProject project;
    // Points at the fake engine that the store owns once the constructor has moved it in.
    FakeEngineService *engine = nullptr;
    std::unique_ptr<ProjectStore> store;
    RecordingPracticePlayer *player = nullptr; // owned by the last editor opened

    EditorTest()
    {
        QDir().mkpath(folder);
        project.id = folder;
        project.title = QStringLiteral("Blue Bossa");
        project.genre = QStringLiteral("Chart");
        project.key = QStringLiteral("C");
        project.folderURL = QUrl::fromLocalFile(folder);
        // The audio URL names a file that the constructor does not write.
        project.audioURL = QUrl::fromLocalFile(QDir(folder).filePath(QStringLiteral("Blue Bossa.wav")));
        auto fake = std::make_unique<FakeEngineService>();
        // The pointer is taken before the unique_ptr is moved into the store, since it cannot be
        // read afterwards.
        engine = fake.get();
        ProjectStore::Options options;
        options.projectFoldersPath = QDir(home.path()).filePath(QStringLiteral("project-folders.json"));
        options.documentsFolder = QDir(home.path()).filePath(QStringLiteral("Documents"));
        store = std::make_unique<ProjectStore>(
            ProjectScanner{QDir(home.path()).filePath(QStringLiteral("Library"))}, std::move(fake), options);
    }

    // The chart's place is derived from the project, so it is the same path that writeChart saves
    // to.
    QString chartPath() const { return ChartDocumentStore::documentURL(project).toLocalFile(); }

    void writeChart(const ChartDocument &document)
    {
        ChartDocumentStore::save(document, ChartDocumentStore::documentURL(project));
    }

    std::unique_ptr<ChartEditorViewModel> open()
    {
        auto recording = std::make_unique<RecordingPracticePlayer>();
        // Each call repoints player at the newest editor's recorder, so after a second open it no
        // longer refers to the first editor's.
        player = recording.get();
        return std::make_unique<ChartEditorViewModel>(project, std::move(recording), store->engineJobs());
    }

    // An editor on a saved chart of `count` bars.
    std::unique_ptr<ChartEditorViewModel> openChart(const ChartDocument &document)
    {
        // The chart is saved before the editor is made, so the editor opens on it.
        writeChart(document);
        return open();
    }
};

} // namespace brisola::test
