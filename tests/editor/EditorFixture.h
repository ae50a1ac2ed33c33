#pragma once

#include "FakeEngineService.h"
#include "HeardSound.h"
#include "TestTimeLimit.h"

#include "chart/ChartDocumentStore.h"
#include "editor/ChartEditorViewModel.h"
#include "library/FilePanel.h"
#include "library/ProjectStore.h"
#include "playback/AudioOutputFactory.h"
#include "playback/ManualOutput.h"
#include "render/ChartTextEditing.h"
#include "ui/WorkspaceTools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QUrl>
#include <QVariantMap>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace brisola::test {

// A save panel that answers with a fixed place (none: cancelled) and counts its requests.
class FixedSavePanel final : public FilePanel {
public:
    std::optional<QUrl> answer;
    int requests = 0;
    QString lastProposedName;

    QCoro::Task<std::optional<QUrl>> chooseFile(Request) override { co_return std::nullopt; }
    QCoro::Task<std::optional<QUrl>> chooseSaveFile(SaveRequest request) override
    {
        ++requests;
        lastProposedName = request.proposedName;
        co_return answer;
    }
};

// Transcription folders made on the spot for the chart editor screen: a chord timeline at a
// steady tempo and, when asked, a synthesised recording; a library store over a scripted engine,
// the tool slot and the output factory the workspace would hand in.
class EditorFixture : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *store READ store CONSTANT)
    Q_PROPERTY(QObject *tools READ tools CONSTANT)
    Q_PROPERTY(QObject *factory READ factory CONSTANT)
    Q_PROPERTY(bool chartTextEditing READ chartTextEditing WRITE setChartTextEditing)
    Q_PROPERTY(int saveRequests READ saveRequests)
    // How long a test may wait for what the product itself does not bound.
    Q_PROPERTY(int timeLimitMs READ timeLimitMs CONSTANT)

public:
    EditorFixture(QString root, AudioOutputFactory::Kind kind, QObject *parent = nullptr)
        : QObject(parent), m_root(std::move(root)), m_factory(kind)
    {
        auto engine = std::make_unique<FakeEngineService>();
        m_engine = engine.get();
        ProjectStore::Options options;
        options.projectFoldersPath = QDir(m_root).filePath(QStringLiteral("project-folders.json"));
        options.documentsFolder = QDir(m_root).filePath(QStringLiteral("Documents"));
        options.filePanel = m_panel;
        m_store = std::make_unique<ProjectStore>(
            ProjectScanner{QDir(m_root).filePath(QStringLiteral("Library"))}, std::move(engine), options);
    }

    QObject *store() const { return m_store.get(); }
    ProjectStore *projectStore() const { return m_store.get(); }
    QObject *tools() { return &m_tools; }
    QObject *factory() { return &m_factory; }
    FakeEngineService *engine() const { return m_engine; }
    FixedSavePanel &panel() { return *m_panel; }
    bool chartTextEditing() const { return ChartTextEditing::isActive(); }
    void setChartTextEditing(bool on) { ChartTextEditing::setActive(on); }
    int saveRequests() const { return m_panel->requests; }
    static int timeLimitMs() { return testTimeLimitMs(); }

    // options: name, title, key ("" for none), bpm (0: none), bars, audio (bool), chart (bool:
    // false leaves the folder without any chart source), pdf (a project PDF path), broken (an
    // unreadable chart file). Returns the id.
    Q_INVOKABLE QString transcription(const QVariantMap &options)
    {
        const QString name = options.value(QStringLiteral("name"), QStringLiteral("blue-bossa")).toString();
        const QString folder = QDir(m_root).filePath(QStringLiteral("Library/") + name);
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        BrizProject project;
        project.id = folder;
        project.title = options.value(QStringLiteral("title"), QStringLiteral("Blue Bossa")).toString();
        project.genre = QStringLiteral("Chart");
        project.key = options.value(QStringLiteral("key"), QStringLiteral("C")).toString();
        project.folderURL = QUrl::fromLocalFile(folder);
        const int bpm = options.value(QStringLiteral("bpm"), 120).toInt();
        const int bars = options.value(QStringLiteral("bars"), 32).toInt();
        if (bpm > 0)
            project.bpm = bpm;
        const double seconds = bars * 4 * 60.0 / (bpm > 0 ? bpm : 120);
        project.duration = seconds;
        if (options.value(QStringLiteral("chart"), true).toBool()) {
            const QString chords = QDir(folder).filePath(QStringLiteral("Chords.txt"));
            writeChords(chords, bars, bpm > 0 ? bpm : 120);
            project.chordsURL = QUrl::fromLocalFile(chords);
        }
        if (options.value(QStringLiteral("broken"), false).toBool()) {
            const QString chart = ChartDocumentStore::documentURL(project).toLocalFile();
            QDir().mkpath(QFileInfo(chart).absolutePath());
            QFile file(chart);
            if (file.open(QIODevice::WriteOnly))
                file.write("{ not a chart");
        }
        if (options.value(QStringLiteral("audio"), true).toBool()) {
            const QString audio = QDir(folder).filePath(project.title + QStringLiteral(".wav"));
            writeSong(audio, seconds, bpm > 0 ? bpm : 120);
            project.audioURL = QUrl::fromLocalFile(audio);
        }
        if (options.contains(QStringLiteral("pdf")))
            project.pdfURL = QUrl::fromLocalFile(options.value(QStringLiteral("pdf")).toString());
        std::vector<BrizProject> projects = m_store->projects();
        std::erase_if(projects, [&](const BrizProject &p) { return p.id == project.id; });
        projects.push_back(project);
        m_store->setProjects(projects);
        return folder;
    }

    // The next save panel answers with this path (empty: cancels).
    Q_INVOKABLE void answerSavePanel(const QString &path)
    {
        m_panel->answer = path.isEmpty() ? std::nullopt : std::optional<QUrl>(QUrl::fromLocalFile(path));
    }
    Q_INVOKABLE bool fileExists(const QString &path) const { return QFile::exists(path); }
    Q_INVOKABLE QString folderPath(const QString &id, const QString &name) const
    {
        return QDir(id).filePath(name);
    }

    // The section analysis of the scripted engine: sections to answer with, and whether it waits.
    Q_INVOKABLE void scriptAnalysis(const QVariantList &sections, bool hold, const QString &status)
    {
        m_engine->sections.clear();
        for (const QVariant &entry : sections) {
            const QVariantMap map = entry.toMap();
            m_engine->sections.append(EngineSection{map.value(QStringLiteral("start")).toDouble(),
                                                    map.value(QStringLiteral("title")).toString()});
        }
        m_engine->hold = hold;
        m_engine->reports.clear();
        if (!status.isEmpty())
            m_engine->reports.push_back(EngineProgress{0.5, status, 1});
    }
    // A page message as the chart bridge hands it on.
    Q_INVOKABLE QVariant chordEdit(const QString &measure, double beat, const QString &text) const
    {
        ChartEdit edit;
        edit.kind = QStringLiteral("chord");
        edit.measureID = QUuid::fromString(measure);
        edit.beat = beat;
        edit.text = text;
        return QVariant::fromValue(edit);
    }
    // The chords of the chart's measure with this id, as the model holds them.
    Q_INVOKABLE QStringList chordsAt(QObject *model, const QString &measure) const
    {
        QStringList symbols;
        auto *editor = qobject_cast<ChartEditorViewModel *>(model);
        if (!editor || !editor->document())
            return symbols;
        for (const ChartMeasure &m : editor->document()->measures) {
            if (m.id == QUuid::fromString(measure)) {
                for (const ChartChord &chord : m.chords)
                    symbols << chord.symbol;
            }
        }
        return symbols;
    }
    Q_INVOKABLE int undoDepth(QObject *model) const
    {
        auto *editor = qobject_cast<ChartEditorViewModel *>(model);
        return editor ? int(editor->undoDepth()) : -1;
    }
    // Puts a plain file where the chart's folder is, so that writing the chart fails; and back.
    Q_INVOKABLE void blockChartFolder(QObject *model, bool blocked) const
    {
        auto *editor = qobject_cast<ChartEditorViewModel *>(model);
        if (!editor)
            return;
        const QString folder =
            QFileInfo(ChartDocumentStore::documentURL(editor->project()).toLocalFile()).absolutePath();
        if (blocked) {
            QDir(folder).removeRecursively();
            QFile blocker(folder);
            if (blocker.open(QIODevice::WriteOnly))
                blocker.write("in the way");
        } else {
            QFile::remove(folder);
            QDir().mkpath(folder);
        }
    }
    // The rows setting of the chart on disk for a transcription of the store; -1 without one.
    Q_INVOKABLE int savedMeasuresPerRow(const QString &id) const
    {
        for (const BrizProject &project : m_store->projects())
            if (project.id == id)
                return int(
                    ChartDocumentStore::load(ChartDocumentStore::documentURL(project)).style.measuresPerRow);
        return -1;
    }
    Q_INVOKABLE void releaseAnalysis() { m_engine->hold = false; }
    Q_INVOKABLE int analysisCalls() const { return m_engine->sectionCalls; }

    // Manual output: the next start fails with this text; frames rendered on the latest output.
    Q_INVOKABLE void failNextStart(const QString &text)
    {
        if (ManualOutput *output = m_factory.lastManualOutput())
            output->failNextStart(text);
    }
    Q_INVOKABLE void render(double seconds)
    {
        if (ManualOutput *output = m_factory.lastManualOutput())
            output->render(int(seconds * AudioOutputFactory::kManualSampleRate));
    }

private:
    static void writeChords(const QString &path, int bars, int bpm)
    {
        static const char *progression[] = {"Cm7",   "Fm7",    "Dm7b5", "G7", "Cm7", "Ebm7",
                                            "Ab7",   "Dbmaj7", "Dm7b5", "G7", "Cm7", "Dm7b5",
                                            "G7alt", "Cm6",    "Dm7b5", "G7"};
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return;
        const double bar = 4 * 60.0 / bpm;
        for (int i = 0; i < bars; ++i)
            file.write(QStringLiteral("%1 %2\n")
                           .arg(i * bar, 0, 'f', 2)
                           .arg(QLatin1String(progression[i % 16]))
                           .toUtf8());
    }

    // A soft tone with a short tick on every beat, 16-bit stereo at 48 kHz.
    static void writeSong(const QString &path, double seconds, int bpm)
    {
        const int rate = 48000;
        const auto frames = std::size_t(seconds * rate);
        std::vector<float> samples;
        samples.reserve(frames * 2);
        const double beat = 60.0 / bpm;
        for (std::size_t i = 0; i < frames; ++i) {
            const double t = double(i) / rate;
            const double sinceBeat = std::fmod(t, beat);
            double v = 0.15 * std::sin(2 * std::numbers::pi * 220.0 * t);
            if (sinceBeat < 0.02)
                v += 0.4 * std::sin(2 * std::numbers::pi * 1000.0 * t) * (1 - sinceBeat / 0.02);
            samples.insert(samples.end(), 2, float(v));
        }
        test::writeWav(path, rate, 2, samples);
    }

    QString m_root;
    AudioOutputFactory m_factory;
    WorkspaceTools m_tools;
    std::shared_ptr<FixedSavePanel> m_panel = std::make_shared<FixedSavePanel>();
    FakeEngineService *m_engine = nullptr;
    std::unique_ptr<ProjectStore> m_store;
};

} // namespace brisola::test
