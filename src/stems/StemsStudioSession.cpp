/*
 * Holds the studio model for one QML screen. The projectID, store and audioOutputFactory setters
 * each record their value and then try start; componentComplete marks QML's initial assignments as
 * finished and tries once more. start builds the model only once: after completion, with a
 * non-empty id and a store. Later changes to these inputs do not rebuild the model. The desktop
 * services reach the model whenever they change, whether before or after it exists.
 */
#include "stems/StemsStudioSession.h"

#include "core/MemoryRelease.h"

#include "library/ProjectStore.h"
#include "platform/DesktopServices.h"
#include "playback/AudioOutputFactory.h"
#include "playback/NullOutput.h"

#include <QUrl>

namespace brisola {

StemsStudioSession::StemsStudioSession(QObject *parent) : QObject(parent) {}

StemsStudioSession::~StemsStudioSession()
{
    // This runs when the screen's element is destroyed.
    MemoryRelease::afterScreenClosed();
}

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
    // qobject_cast yields null for any object that is not a ProjectStore, so passing a wrong type
    // clears the store.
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
    // The desktop is not a condition for start. Here it only reaches a model that already exists;
    // start hands it to a newly made model.
    if (m_model)
        m_model->setExportServices(m_desktop);
}

void StemsStudioSession::componentComplete()
{
    // Until this runs, property assignments from QML only record their values, because start
    // returns while m_complete is false.
    m_complete = true;
    start();
}

void StemsStudioSession::start()
{
    // Made once, when everything it needs is set; without a factory it plays silently.
    if (m_model || !m_complete || m_projectID.isEmpty() || !m_store)
        return;
    // If there is no factory, or the factory returns no output, a NullOutput is used.
    std::unique_ptr<AudioOutput> output = m_factory ? m_factory->makeOutput() : nullptr;
    if (!output)
        output = std::make_unique<NullOutput>();
    // An id the library does not hold still names the transcription's folder.
    BrizProject unknown;
    unknown.id = m_projectID;
    unknown.folderURL = QUrl::fromLocalFile(m_projectID);
    // The store's record is used when there is one; otherwise the id doubles as a local folder
    // path.
    BrizProject project = m_store->project(m_projectID).value_or(std::move(unknown));
    m_model = std::make_unique<StemsStudioModel>(std::move(project), m_store->engineJobs(),
                                                 std::make_unique<StemsPlaybackEngine>(std::move(output)));
    m_model->setExportServices(m_desktop);
    emit modelChanged();
}

} // namespace brisola
