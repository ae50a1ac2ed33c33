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

// Enough for a window's thread that was busy through a few starts; few enough that a file that
// cannot play stops trying at once.
constexpr int kRestarts = 3;

} // namespace

LoopingVideoPlayer::LoopingVideoPlayer(QObject *parent) : QObject(parent), m_player(mutedPlayer(this))
{
    m_player->setLoops(QMediaPlayer::Infinite);
    // The video sink gives the window's thread one second to take each new picture format; past
    // that the stream fails for good and the clip would stay blank while it "plays".
    connect(m_player, &QMediaPlayer::errorOccurred, this, &LoopingVideoPlayer::recover, Qt::QueuedConnection);
    connect(m_player, &QMediaPlayer::positionChanged, this, [this](qint64 position) {
        if (position > 0)
            m_restarts = 0;
    });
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
    m_wanted = true;
    m_player->play();
}

void LoopingVideoPlayer::pause()
{
    m_wanted = false;
    m_player->pause();
}

void LoopingVideoPlayer::recover()
{
    if (!m_wanted || !m_found || m_player->error() == QMediaPlayer::NoError || m_restarts >= kRestarts)
        return;
    ++m_restarts;
    // A failed stream takes no new play: the source is set anew, which builds a new one.
    const QUrl source = m_player->source();
    m_player->stop();
    m_player->setSource(QUrl());
    m_player->setSource(source);
    m_player->play();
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
