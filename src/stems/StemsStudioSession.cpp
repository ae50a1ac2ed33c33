#include "stems/StemsStudioSession.h"

#include "library/ProjectStore.h"
#include "platform/DesktopServices.h"
#include "playback/AudioOutputFactory.h"
#include "playback/NullOutput.h"
#include "stems/DesktopFolderChooser.h"

#include <QQmlEngine>

namespace brisola {

namespace {

// The store's record for the id, else one that knows only its folder.
BrizProject findProject(const ProjectStore *store, const QString &id)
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

} // namespace

StemsStudioSession::StemsStudioSession(QObject *parent) : QObject(parent) {}

StemsStudioSession::~StemsStudioSession() = default;

void StemsStudioSession::setProjectID(const QString &id)
{
    if (m_projectID == id)
        return;
    m_projectID = id;
    emit inputsChanged();
    start();
}

QObject *StemsStudioSession::storeObject() const
{
    return m_store.data();
}

void StemsStudioSession::setStoreObject(QObject *store)
{
    ProjectStore *typed = qobject_cast<ProjectStore *>(store);
    if (m_store == typed)
        return;
    m_store = typed;
    emit inputsChanged();
    start();
}

QObject *StemsStudioSession::factoryObject() const
{
    return m_factory.data();
}

void StemsStudioSession::setFactoryObject(QObject *factory)
{
    AudioOutputFactory *typed = qobject_cast<AudioOutputFactory *>(factory);
    if (m_factory == typed)
        return;
    m_factory = typed;
    emit inputsChanged();
    start();
}

QObject *StemsStudioSession::desktopObject() const
{
    return m_desktop.data();
}

void StemsStudioSession::setDesktopObject(QObject *desktop)
{
    DesktopServices *typed = qobject_cast<DesktopServices *>(desktop);
    if (m_desktop == typed)
        return;
    m_desktop = typed;
    emit inputsChanged();
    if (m_model)
        m_model->setExportServices(std::make_shared<DesktopFolderChooser>(qmlEngine(this)), m_desktop);
}

void StemsStudioSession::componentComplete()
{
    m_complete = true;
    start();
}

void StemsStudioSession::start()
{
    // Made once, when everything it needs is set; without a factory it plays silently.
    if (m_model || !m_complete || m_projectID.isEmpty() || !m_store)
        return;
    std::unique_ptr<AudioOutput> output = m_factory ? m_factory->makeOutput() : nullptr;
    if (!output)
        output = std::make_unique<NullOutput>();
    m_model = std::make_unique<StemsStudioModel>(findProject(m_store, m_projectID), m_store.data(),
                                                 std::make_unique<StemsPlaybackEngine>(std::move(output)));
    m_model->setExportServices(std::make_shared<DesktopFolderChooser>(qmlEngine(this)), m_desktop);
    emit modelChanged();
}

} // namespace brisola
