#include "editor/ChartEditorSession.h"

#include "library/ProjectStore.h"
#include "playback/AudioOutputFactory.h"
#include "playback/NullOutput.h"
#include "playback/PracticePlaybackEngine.h"
#include "render/ChartTextEditing.h"

#include <QUrl>

namespace brisola {

ChartEditorSession::ChartEditorSession(QObject *parent) : QObject(parent) {}

ChartEditorSession::~ChartEditorSession() = default;

void ChartEditorSession::setProjectID(const QString &id)
{
    if (m_projectID == id)
        return;
    m_projectID = id;
    emit projectIDChanged();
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
    start();
}

BrizProject ChartEditorSession::findProject(const ProjectStore *store, const QString &id)
{
    if (store) {
        for (const BrizProject &project : store->projects()) {
            if (project.id == id)
                return project;
        }
    }
    BrizProject unknown;
    unknown.id = id;
    unknown.folderURL = QUrl::fromLocalFile(id);
    return unknown;
}

void ChartEditorSession::start()
{
    // Made once, when everything it needs is set.
    if (m_model || !m_complete || m_projectID.isEmpty() || !m_store || !m_factory)
        return;
    const BrizProject project = findProject(m_store, m_projectID);
    std::unique_ptr<AudioOutput> output = m_factory->makeOutput();
    if (!output)
        output = std::make_unique<NullOutput>();
    m_model = std::make_unique<ChartEditorViewModel>(
        project, std::make_unique<PracticePlaybackEngine>(std::move(output)), m_store.data());
    m_model->setFilePanel(m_store->filePanel());
    m_projectMap = {
        {QStringLiteral("title"), project.title},
        {QStringLiteral("coverURL"), project.coverURL ? QVariant(*project.coverURL) : QVariant()},
        {QStringLiteral("key"), project.key},
        {QStringLiteral("bpm"), project.bpm ? QString::number(*project.bpm) : QString()},
        {QStringLiteral("hasAudio"), project.audioURL.has_value() && !project.audioURL->isEmpty()},
    };
    emit modelChanged();
}

void ChartEditorSession::leave()
{
    ChartTextEditing::setActive(false);
    if (m_model)
        m_model->close();
}

} // namespace brisola
