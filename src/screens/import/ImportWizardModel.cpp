/*
 * Drives the three-step import wizard over an ImportPipeline. The step index (Audio 0, Kind 1,
 * Upload 2) picks the texts, the panel media and the enable rules. The state-dependent getters
 * read the pipeline on each call, so the pipeline's change signals are forwarded as `changed`.
 * `advance` moves from Audio to Kind to Upload, and on Upload it starts the transcription.
 * `m_running` then marks the run as this model's until `transcriptionFinished` reaches
 * `finishRun`, which reports a created transcription and asks the sheet to close.
 */
#include "screens/import/ImportWizardModel.h"

#include "screens/import/ChartNameRule.h"

#include <QVariantMap>

#include <algorithm>
#include <cmath>

namespace brisola {

namespace {

// The kind text compared in `kindTitle` and `kindSubtitle`; the drum kind gets its own wording in
// both.
const QString drumsKind = QStringLiteral("Drums");

} // namespace

ImportWizardModel::ImportWizardModel(ImportPipeline *pipeline, QObject *parent) : QObject(parent)
{
    // `m_pipeline` starts null, so a null argument returns at once in `setPipeline` and the
    // constructor sends no signal.
    setPipeline(pipeline);
}

void ImportWizardModel::setPipeline(ImportPipeline *pipeline)
{
    if (m_pipeline == pipeline)
        return;
    if (m_pipeline)
        disconnect(m_pipeline, nullptr, this, nullptr);
    m_pipeline = pipeline;
    if (m_pipeline) {
        for (auto signal : {&ImportPipeline::importedAudioURLChanged, &ImportPipeline::selectedKindChanged,
                            &ImportPipeline::isProcessingChanged, &ImportPipeline::uploadProgressChanged,
                            &ImportPipeline::progressStepChanged, &ImportPipeline::statusChanged})
            connect(m_pipeline, signal, this, &ImportWizardModel::changed);
        // This is the only route by which a run ends; `finishRun` ignores it unless this model
        // started the run.
        connect(m_pipeline, &ImportPipeline::transcriptionFinished, this, &ImportWizardModel::finishRun);
    }
    emit pipelineChanged();
    emit changed();
}

QString ImportWizardModel::stepName() const
{
    switch (m_step) {
    case Kind:
        return QStringLiteral("kind");
    case Upload:
        return QStringLiteral("upload");
    // Audio falls here, and so does any value outside the three steps.
    default:
        return QStringLiteral("audio");
    }
}

QString ImportWizardModel::title() const
{
    switch (m_step) {
    case Kind:
        return QStringLiteral("Set up the chart");
    case Upload:
        // The title follows the processing state, which is why `isProcessingChanged` is forwarded
        // as `changed`.
        return m_pipeline && m_pipeline->isProcessing() ? QStringLiteral("The upload is finishing...")
                                                        : QStringLiteral("Ready to upload");
    default:
        return QStringLiteral("Add your audio");
    }
}

QString ImportWizardModel::actionTitle() const
{
    if (m_step != Upload)
        return QStringLiteral("Continue");
    return m_pipeline && m_pipeline->isProcessing() ? QStringLiteral("Processing...")
                                                    : QStringLiteral("Upload file");
}

bool ImportWizardModel::actionDisabled() const
{
    if (!m_pipeline)
        return true;
    switch (m_step) {
    case Kind:
        // On the Kind step, a drums selection keeps the wizard from continuing.
        return m_pipeline->selectedKind() == SheetKind::drums;
    case Upload:
        return !hasAudio() || m_pipeline->isProcessing();
    default:
        return !hasAudio();
    }
}

bool ImportWizardModel::backDisabled() const
{
    // Audio is the first step, so there is nothing to go back to; during processing the step is
    // held.
    return m_step == Audio || (m_pipeline && m_pipeline->isProcessing());
}

bool ImportWizardModel::tabActive(int tab) const
{
    return tab == m_step;
}

bool ImportWizardModel::tabDone(int tab) const
{
    switch (tab) {
    case Audio:
        return hasAudio();
    case Kind:
        // Kind is done only while the wizard stands on Upload, so going back clears its tick.
        return m_step == Upload;
    case Upload:
        return m_pipeline && m_pipeline->progressStep() == 5;
    default:
        return false;
    }
}

QVariantList ImportWizardModel::tabs() const
{
    // Both arrays are indexed by the Step values 0 to 2, so the enum's order fixes the tab order.
    const char *numbers[] = {"01", "02", "03"};
    const char *titles[] = {"Audio", "Chart", "Upload"};
    QVariantList list;
    for (int tab = Audio; tab <= Upload; ++tab)
        list.append(QVariantMap{{QStringLiteral("number"), QString::fromLatin1(numbers[tab])},
                                {QStringLiteral("title"), QString::fromLatin1(titles[tab])},
                                {QStringLiteral("active"), tabActive(tab)},
                                {QStringLiteral("done"), tabDone(tab)}});
    return list;
}

bool ImportWizardModel::hasAudio() const
{
    return m_pipeline && !m_pipeline->importedAudioURL().isEmpty();
}

QString ImportWizardModel::uploadHeadline() const
{
    return showsProgress() ? QStringLiteral("Processing 1 file") : QStringLiteral("File ready");
}

QString ImportWizardModel::fileName() const
{
    return hasAudio() ? m_pipeline->importedAudioURL().fileName() : QStringLiteral("No file");
}

QString ImportWizardModel::kindLabel() const
{
    return m_pipeline ? kindTitle(m_pipeline->selectedKindText()) : QString();
}

bool ImportWizardModel::showsProgress() const
{
    return m_pipeline && m_pipeline->isProcessing();
}

QString ImportWizardModel::statusText() const
{
    if (!m_pipeline || m_pipeline->status().isEmpty())
        return QStringLiteral("Click Upload to create the transcription.");
    return m_pipeline->status();
}

QString ImportWizardModel::percentText() const
{
    return showsProgress() ? percent(m_pipeline->uploadProgress()) : QString();
}

QString ImportWizardModel::percent(double progress)
{
    // Out-of-range values are clamped and the percentage is truncated. 0.999 gives 99.9, cut to
    // "99%". 1.7 gives "100%". -0.2 gives "0%".
    const double clamped = std::clamp(progress, 0.0, 1.0);
    return QString::number(static_cast<int>(std::trunc(clamped * 100))) + QLatin1Char('%');
}

QString ImportWizardModel::panelVideo() const
{
    const char *videos[] = {"social-guitar", "plans-drums", "profile-piano"};
    // `m_step` indexes the per-step arrays directly here and in the eyebrow and title getters.
    // `setStep` is only ever given Audio, Kind, Upload or a step above Audio minus one.
    return QString::fromLatin1(videos[m_step]);
}

QString ImportWizardModel::panelEyebrow() const
{
    const char16_t *eyebrows[] = {u"STEP 01 \u2014 LISTEN", u"STEP 02 \u2014 DECIDE",
                                  u"STEP 03 \u2014 CREATE"};
    return QString::fromUtf16(eyebrows[m_step]);
}

QString ImportWizardModel::panelTitle() const
{
    const char *titles[] = {"It all starts with a song.", "The right chart for your instrument.",
                            "From audio to rehearsal, in minutes."};
    return QString::fromLatin1(titles[m_step]);
}

double ImportWizardModel::panelWidth(double sheetWidth)
{
    // The width is 34% of the sheet, kept between 272 and 310. A 760 sheet gives 258.4, raised to
    // 272; a 1000 sheet gives 340, cut to 310.
    return std::clamp(0.34 * sheetWidth, 272.0, 310.0);
}

QString ImportWizardModel::kindTitle(const QString &kind)
{
    if (kind == drumsKind)
        return QStringLiteral("Drum Sheet");
    return kind;
}

QString ImportWizardModel::kindSubtitle(const QString &kind)
{
    if (kind == QLatin1String("Vocal Chart"))
        return QStringLiteral("Lyrics, cues and chords");
    if (kind == QLatin1String("Nashville Chart"))
        return QStringLiteral("The same chords as numbers (NNS)");
    if (kind == drumsKind)
        return QStringLiteral("Patterns, fills and structure");
    // Any kind not named above gets the general chord-chart wording.
    return QStringLiteral("Chords, sections and structure");
}

QString ImportWizardModel::bassExplanation(bool on)
{
    return on ? QStringLiteral("Prints the inversions the bass plays (C/E).")
              : QStringLiteral("Global chords only, no inversions. Faster.");
}

void ImportWizardModel::reset()
{
    setStep(Audio);
}

void ImportWizardModel::advance()
{
    // A disabled action does nothing, also when called directly; on the upload step that covers a
    // second click while a run is going.
    if (!m_pipeline || actionDisabled())
        return;
    // The first two steps only move on; a run starts solely from Upload.
    switch (m_step) {
    case Audio:
        setStep(Kind);
        return;
    case Kind:
        setStep(Upload);
        return;
    default:
        break;
    }
    // Blocks a second start while this model's run has not yet reached `finishRun`.
    if (m_running)
        return;
    // The name is used as typed minus the white space the user left at its end.
    m_pipeline->setChartName(ChartNameRule::finished(m_pipeline->chartName()));
    m_running = true;
    // The kind is kept at the start, so `completed` names it even if the selection changes during
    // the run.
    m_runKind = m_pipeline->selectedKindText();
    m_pipeline->startTranscription();
}

void ImportWizardModel::back()
{
    if (backDisabled())
        return;
    // `backDisabled` refuses the Audio step, so the new step is never below 0.
    setStep(m_step - 1);
}

void ImportWizardModel::chooseKind(const QString &kind)
{
    if (!m_pipeline)
        return;
    m_pipeline->setSelectedKindText(kind);
    m_pipeline->setStatus(QStringLiteral("Ready to import audio"));
}

void ImportWizardModel::finishRun(bool created)
{
    // A finish of a run this model did not start, or a second finish, is ignored.
    if (!m_running)
        return;
    m_running = false;
    // A run that created nothing only clears the flag, and the wizard stays open on its step.
    if (!created)
        return;
    emit completed(m_runKind);
    emit dismissRequested();
}

void ImportWizardModel::setStep(int step)
{
    // Repeating the current step sends no signal.
    if (m_step == step)
        return;
    m_step = step;
    emit stepChanged();
    emit changed();
}

} // namespace brisola
