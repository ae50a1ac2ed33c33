/*
 * Holds the chart editor screen's view model and builds it once all its inputs are present. Every
 * setter and componentComplete call start. start proceeds only when the component is complete, an
 * id, a store and a factory are set, no model exists yet and no read is in flight. It reads the
 * chart on a worker thread; makeModel then wires in the store's engine jobs, a practice player and
 * the file panel, and fills the project summary map. leave is the exit path that turns off chart
 * text editing and closes the model.
 */
#include "editor/ChartEditorSession.h"

#include "core/MemoryRelease.h"
#include "core/WhenFinished.h"

#include "library/ProjectStore.h"
#include "playback/AudioOutputFactory.h"
#include "playback/NullOutput.h"
#include "playback/PracticePlaybackEngine.h"
#include "render/ChartTextEditing.h"

#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

namespace brisola {

ChartEditorSession::ChartEditorSession(QObject *parent) : QObject(parent) {}

ChartEditorSession::~ChartEditorSession()
{
    // Runs in the destructor body, so before the members, the model among them, are destroyed.
    MemoryRelease::afterScreenClosed();
}

void ChartEditorSession::setProjectID(const QString &id)
{
    if (m_projectID == id)
        return;
    m_projectID = id;
    emit projectIDChanged();
    // Each setter calls start, and start waits until every input is set, so the order in which QML
    // assigns them does not matter.
    start();
}

void ChartEditorSession::setStore(ProjectStore *store)
{
    if (m_store == store)
        return;
    m_store = store;
    emit storeChanged();
    start();
}

void ChartEditorSession::setAudioOutputFactory(AudioOutputFactory *factory)
{
    if (m_factory == factory)
        return;
    m_factory = factory;
    emit audioOutputFactoryChanged();
    start();
}

QObject *ChartEditorSession::storeObject() const
{
    return m_store.data();
}

void ChartEditorSession::setStoreObject(QObject *store)
{
    // An object that is not a ProjectStore casts to null and clears the store.
    setStore(qobject_cast<ProjectStore *>(store));
}

QObject *ChartEditorSession::factoryObject() const
{
    return m_factory.data();
}

void ChartEditorSession::setFactoryObject(QObject *factory)
{
    setAudioOutputFactory(qobject_cast<AudioOutputFactory *>(factory));
}

void ChartEditorSession::componentComplete()
{
    m_complete = true;
    // Until this point QML may still be assigning properties, so start refuses to run while
    // m_complete is false.
    start();
}

void ChartEditorSession::start()
{
    // Made once, when everything it needs is set.
    if (m_model || m_reading || !m_complete || m_projectID.isEmpty() || !m_store || !m_factory)
        return;
    // An id the library does not hold still names the transcription's folder.
    BrizProject unknown;
    unknown.id = m_projectID;
    unknown.folderURL = QUrl::fromLocalFile(m_projectID);
    BrizProject project = m_store->project(m_projectID).value_or(std::move(unknown));
    // The chart is read off the main thread: a long one would hold the screen's first frame.
    m_reading = true;
    // The project is copied into both lambdas, so the worker thread never reads the session's own
    // members.
    whenFinished(QtConcurrent::run([project] { return ChartEditorViewModel::read(project); }), this,
                 [session = QPointer(this), project](ChartEditorViewModel::Loaded loaded) {
                     // A screen closed while its chart was read takes no model.
                     if (!session)
                         return;
                     // Cleared before makeModel, so if makeModel bails out, a later setter can
                     // start a fresh read.
                     session->m_reading = false;
                     session->makeModel(project, std::move(loaded));
                 });
}

void ChartEditorSession::makeModel(const BrizProject &project, ChartEditorViewModel::Loaded loaded)
{
    // The store or factory may have gone away during the read; the QPointers then read null and no
    // model is made.
    if (!m_store || !m_factory)
        return;
    std::unique_ptr<AudioOutput> output = m_factory->makeOutput();
    if (!output)
        output = std::make_unique<NullOutput>();
    m_model = std::make_unique<ChartEditorViewModel>(
        project, std::make_unique<PracticePlaybackEngine>(std::move(output)), m_store->engineJobs(),
        std::move(loaded));
    m_model->setFilePanel(m_store->filePanel());
    // Optional fields become an invalid QVariant or empty text. hasAudio needs an audio URL that
    // is both present and non-empty.
    m_projectMap = {
        {QStringLiteral("title"), project.title},
        {QStringLiteral("coverURL"), project.coverURL ? QVariant(*project.coverURL) : QVariant()},
        {QStringLiteral("key"), project.key},
        {QStringLiteral("bpm"), project.bpm ? QString::number(*project.bpm) : QString()},
        {QStringLiteral("hasAudio"), project.audioURL.has_value() && !project.audioURL->isEmpty()},
    };
    // One signal serves both properties, since model and project both notify with modelChanged.
    emit modelChanged();
}

void ChartEditorSession::leave()
{
    // Runs even when no model was made, so text editing is switched off in every case.
    ChartTextEditing::setActive(false);
    if (m_model)
        m_model->close();
}

} // namespace brisola
