/*
 * Gathers a reader screen's inputs from QML and builds its models once all of them are present.
 * Each setter and componentComplete stores its part and calls prepare(). The first successful
 * prepare hands the record to the sections model at once. It then reads the playback chart on a
 * worker thread and builds the playback model on this object when the chart arrives, announcing
 * preparedChanged at each step.
 */
#include "reader/ScoreReaderSession.h"

#include "core/MemoryRelease.h"
#include "core/WhenFinished.h"
#include "playback/PracticePlaybackEngine.h"

#include <QtConcurrent/QtConcurrentRun>

namespace brisola {

ScoreReaderSession::ScoreReaderSession(QObject *parent)
    : QObject(parent), m_sections(new ScoreSectionsModel(this))
{}

ScoreReaderSession::~ScoreReaderSession()
{
    // Runs on every teardown of the session, whether or not prepare ever found a record.
    MemoryRelease::afterScreenClosed();
}

void ScoreReaderSession::setProjectID(const QString &id)
{
    if (id == m_projectID)
        return;
    m_projectID = id;
    emit projectChanged();
    prepare();
}

void ScoreReaderSession::setStore(ProjectStore *store)
{
    if (store == m_store)
        return;
    m_store = store;
    emit projectChanged();
    prepare();
}

void ScoreReaderSession::setAudioOutputFactory(AudioOutputFactory *factory)
{
    if (factory == m_factory)
        return;
    m_factory = factory;
    emit projectChanged();
    prepare();
}

void ScoreReaderSession::componentComplete()
{
    m_complete = true;
    prepare();
}

void ScoreReaderSession::prepare()
{
    // A present m_project makes preparation one-time: once a record is found, changing the id,
    // store or factory rebuilds nothing.
    if (!m_complete || m_project || !m_store || !m_factory || m_projectID.isEmpty())
        return;
    m_project = m_store->project(m_projectID);
    // An unknown id leaves m_project empty, so a later setter or componentComplete tries the
    // lookup again.
    if (!m_project)
        return;
    m_sections->setProject(*m_project);
    // The score shows at once; the chart behind its beats is read off the main thread, since a
    // long one would hold the screen's first frame.
    emit preparedChanged();
    // The lambda captures its own copy of the record, so the worker thread reads no member of this
    // object.
    whenFinished(QtConcurrent::run([project = *m_project] { return ScorePlaybackModel::read(project); }),
                 this, [this](ScorePlaybackModel::Loaded loaded) {
                     // The factory is held by QPointer; if it was destroyed while the chart was
                     // being read, no playback model is made and playback stays null.
                     if (!m_factory)
                         return;
                     m_playback = new ScorePlaybackModel(
                         *m_project, std::make_unique<PracticePlaybackEngine>(m_factory->makeOutput()),
                         std::move(loaded), this);
                     emit preparedChanged();
                 });
}

} // namespace brisola
