#pragma once

#include "library/ProjectStore.h"
#include "playback/AudioOutputFactory.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace brisola::test {

// Transcription folders for the reader screen, made on demand under a root folder and published
// in a library store, with the output factory the screen plays through.
class ReaderScreenFixture : public QObject {
    Q_OBJECT
    Q_PROPERTY(brisola::ProjectStore *store READ store CONSTANT)
    Q_PROPERTY(brisola::AudioOutputFactory *factory READ factory CONSTANT)
    // How long the reader may take to read a score (pages and staves), by its own limits.
    Q_PROPERTY(int readWaitMs READ readWaitMs CONSTANT)

public:
    // Writes a score of `bars` 4/4 bars to the path; the notation fixture is used without one.
    using ScoreWriter = std::function<bool(const QString &path, int bars)>;

    ReaderScreenFixture(const QString &root, AudioOutputFactory::Kind kind, QObject *parent = nullptr);
    ~ReaderScreenFixture() override;

    ProjectStore *store() const { return m_store.get(); }
    AudioOutputFactory *factory() const { return m_factory.get(); }
    static int readWaitMs();
    void setScoreWriter(ScoreWriter writer) { m_scoreWriter = std::move(writer); }

    // A score that opens only with a password.
    static void lockWithPassword(const QString &pdf);

    // Options: "pdf" (bool), "locked" (bool: the score needs a password), "bars" (score bars, two a page in
    // the notation fixture), "crowded" (pages: the score is that many pages crowded with overlapping staves
    // and notes instead), "audio" (seconds, 0: none), "mscx" (bool), "chart" (bool: a chart document whose
    // beats match the score's bars, half a second apart), "sections" (list of {title, page (number or text),
    // x, y, width, height}). Returns the project's id.
    Q_INVOKABLE QString makeProject(const QVariantMap &options);

private:
    QString m_root;
    int m_made = 0;
    std::unique_ptr<ProjectStore> m_store;
    std::unique_ptr<AudioOutputFactory> m_factory;
    std::vector<BrizProject> m_projects;
    ScoreWriter m_scoreWriter;
};

} // namespace brisola::test
