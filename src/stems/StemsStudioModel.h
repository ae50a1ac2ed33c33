#pragma once

#include "chart/BrizProject.h"
#include "playback/StemsPlaybackEngine.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

#include <map>
#include <memory>
#include <vector>

namespace brisola {

// QML's name for the stems player the model holds.
struct StemsPlaybackEngineForeign {
    Q_GADGET
    QML_FOREIGN(brisola::StemsPlaybackEngine)
    QML_NAMED_ELEMENT(StemsPlaybackEngine)
    QML_UNCREATABLE("The stems studio model makes its player.")
};

class DesktopServices;
class EngineJobs;

// The stems studio of one transcription: separates its stems through the library's engine jobs with
// live progress, plays them with the full mix and the metronome, computes every audio track's
// waveform outline in the background and exports the stems into a folder the user chooses.
// Main thread only. Work still running when the model is destroyed completes and is dropped.
// Threads: separation and export are coroutines resuming on the main thread; each waveform outline
// is computed on the global thread pool at low priority and posted back to the main thread.
class StemsStudioModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The stems studio model is created for its screen.")
    Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(double fraction READ fraction NOTIFY phaseChanged)
    // The progress status while generating, the failure's text when failed.
    Q_PROPERTY(QString message READ message NOTIFY phaseChanged)
    Q_PROPERTY(QVariantMap waveforms READ waveformValues NOTIFY waveformsChanged)
    // How many tracks have peaks; a cheap dependency for bindings that call waveform(id).
    Q_PROPERTY(int waveformCount READ waveformCount NOTIFY waveformsChanged)
    Q_PROPERTY(brisola::StemsPlaybackEngine *playback READ playback CONSTANT)
    // The player's beats for the ruler and the metronome lane, and which of them start a bar. They
    // change only with the tracks: a song's thousands of beats are not copied at every position.
    Q_PROPERTY(QVariantList beatTimes READ beatTimes NOTIFY beatsChanged)
    Q_PROPERTY(QVariantList downbeatIndexes READ downbeatIndexes NOTIFY beatsChanged)
    // Whether some track is soloed.
    Q_PROPERTY(bool anySolo READ anySolo NOTIFY playbackChanged)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QUrl coverURL READ coverURL CONSTANT)
    Q_PROPERTY(int bpm READ bpm CONSTANT) // 0: no tempo
    Q_PROPERTY(QString key READ key CONSTANT)
    // Said when the file manager could not show the exported stems: the sentence naming their
    // folder and, in revealFolder, where that folder is. Empty when there is nothing to say.
    Q_PROPERTY(QString revealMessage READ revealMessage NOTIFY revealMessageChanged)
    Q_PROPERTY(QString revealFolder READ revealFolder NOTIFY revealMessageChanged)

public:
    enum class Phase { NeedsGeneration, Generating, Failed, Ready };
    Q_ENUM(Phase)

    static constexpr double kStartFraction = 0.02;

    StemsStudioModel(BrizProject project, EngineJobs *jobs, std::unique_ptr<StemsPlaybackEngine> playback,
                     QObject *parent = nullptr);
    ~StemsStudioModel() override;

    Phase phase() const { return m_phase; }
    double fraction() const { return m_fraction; }
    QString message() const { return m_message; }
    const std::map<QString, std::vector<float>> &waveforms() const { return m_waveforms; }
    QVariantMap waveformValues() const;
    // One track's peaks (empty while computing or when it has none), cheaper than the whole map.
    Q_INVOKABLE QVariantList waveform(const QString &id) const;
    int waveformCount() const { return int(m_waveforms.size()); }
    StemsPlaybackEngine *playback() const { return m_playback.get(); }
    QVariantList beatTimes() const;
    QVariantList downbeatIndexes() const;
    bool anySolo() const;
    const BrizProject &project() const { return m_project; }
    QString title() const { return m_project.title; }
    QUrl coverURL() const { return m_project.coverURL.value_or(QUrl()); }
    int bpm() const { return m_project.bpm ? int(*m_project.bpm) : 0; }
    QString key() const { return m_project.key; }
    QString revealMessage() const { return m_revealMessage; }
    QString revealFolder() const { return m_revealFolder; }
    Q_INVOKABLE void dismissRevealMessage() { setRevealMessage(QString(), QString()); }
    // Peak computations started so far (each track id at most once).
    int peakTasksStarted() const { return m_peakTasksStarted; }

    // The desktop that asks for the export's folder and shows it; without one the export does nothing.
    void setExportServices(DesktopServices *desktop);

    // Separates the stems when the transcription still needs it; called each time the screen shows.
    Q_INVOKABLE void startIfNeeded();
    // Starts a separation unless one is running; also the failure screen's Retry.
    Q_INVOKABLE void generate();
    // Asks for a folder and copies the stems into a sub-folder named by the title.
    Q_INVOKABLE void exportStems();
    QCoro::Task<> exportStemsTask();

signals:
    void phaseChanged();
    void waveformsChanged();
    // Every change of the player, republished.
    void playbackChanged();
    void beatsChanged();
    // The end of each export, whatever its outcome.
    void exportFinished();
    void revealMessageChanged();

private:
    void setPhase(Phase phase, double fraction, const QString &message);
    void setRevealMessage(const QString &message, const QString &folder);
    void prepareTracks();
    void startPeaks();
    void storePeaks(const QString &id, std::vector<float> peaks);
    static QCoro::Task<> runSeparation(QPointer<StemsStudioModel> model, QPointer<EngineJobs> jobs,
                                       BrizProject project);
    static QCoro::Task<> runExport(QPointer<StemsStudioModel> model, QPointer<DesktopServices> desktop,
                                   BrizProject project);

    BrizProject m_project;
    QPointer<EngineJobs> m_jobs;
    std::unique_ptr<StemsPlaybackEngine> m_playback;
    Phase m_phase = Phase::NeedsGeneration;
    double m_fraction = 0;
    QString m_message;
    std::map<QString, std::vector<float>> m_waveforms;
    std::set<QString> m_peaksPending;
    int m_peakTasksStarted = 0;
    QPointer<DesktopServices> m_desktop;
    QString m_revealMessage;
    QString m_revealFolder;
};

} // namespace brisola
