#include "ui/LoopingVideoPlayer.h"

#include "render/Brand.h"
#include "ui/MutedVideoBackend.h"

#include <QFileInfo>

namespace brisola {

namespace {

QMediaPlayer *mutedPlayer(QObject *parent)
{
    // The process's first media object starts Qt's backend: it must not wait on the sound server.
    MutedVideoBackend::prepare();
    return new QMediaPlayer(parent);
}

} // namespace

LoopingVideoPlayer::LoopingVideoPlayer(QObject *parent) : QObject(parent), m_player(mutedPlayer(this))
{
    m_player->setLoops(QMediaPlayer::Infinite);
}

LoopingVideoPlayer::LoopingVideoPlayer(const QString &resourceName, const QString &subdirectory,
                                       std::optional<ResourceLocator> locator, QObject *parent)
    : LoopingVideoPlayer(parent)
{
    m_resourceName = resourceName;
    m_subdirectory = subdirectory;
    m_locator = std::move(locator);
    load();
}

LoopingVideoPlayer::~LoopingVideoPlayer()
{
    m_player->pause();
}

void LoopingVideoPlayer::setResourceName(const QString &name)
{
    if (name == m_resourceName)
        return;
    m_resourceName = name;
    if (!m_building)
        load();
    emit sourceChanged();
}

void LoopingVideoPlayer::setSubdirectory(const QString &subdirectory)
{
    if (subdirectory == m_subdirectory)
        return;
    m_subdirectory = subdirectory;
    if (!m_building)
        load();
    emit sourceChanged();
}

void LoopingVideoPlayer::play()
{
    m_player->play();
}

void LoopingVideoPlayer::pause()
{
    m_player->pause();
}

void LoopingVideoPlayer::classBegin()
{
    m_building = true;
}

void LoopingVideoPlayer::componentComplete()
{
    m_building = false;
    load();
    emit sourceChanged();
}

void LoopingVideoPlayer::load()
{
    const QString name = m_subdirectory + QLatin1Char('/') + m_resourceName + QStringLiteral(".mp4");
    const auto url = m_locator ? Brand::resourceURL(name, *m_locator) : Brand::resourceURL(name);
    m_found = url && QFileInfo(url->toLocalFile()).isFile();
    m_player->setSource(m_found ? *url : QUrl());
}

} // namespace brisola
