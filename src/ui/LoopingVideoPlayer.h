#pragma once

#include "core/ResourceLocator.h"

#include <QMediaPlayer>
#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace brisola {

// A muted player that repeats one MP4 file of the resources ("<subdirectory>/<resourceName>.mp4")
// without end. It never starts by itself; the owner plays and pauses it. A missing file leaves a
// player without a source that shows nothing and raises no error. Destroying it pauses first.
// There is no audio output at all, so a sound track stays silent. A clip that fails while it
// should play (its picture could not start while the window's thread was busy) starts over a few
// times; one that keeps failing, an unreadable file, stays blank.
class LoopingVideoPlayer : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString resourceName READ resourceName WRITE setResourceName NOTIFY sourceChanged)
    Q_PROPERTY(QString subdirectory READ subdirectory WRITE setSubdirectory NOTIFY sourceChanged)
    Q_PROPERTY(QMediaPlayer *player READ player CONSTANT)
    Q_PROPERTY(bool found READ found NOTIFY sourceChanged)

public:
    explicit LoopingVideoPlayer(QObject *parent = nullptr);
    LoopingVideoPlayer(const QString &resourceName, const QString &subdirectory,
                       std::optional<ResourceLocator> locator = std::nullopt, QObject *parent = nullptr);
    ~LoopingVideoPlayer() override;

    QString resourceName() const { return m_resourceName; }
    void setResourceName(const QString &name);
    QString subdirectory() const { return m_subdirectory; }
    void setSubdirectory(const QString &subdirectory);
    QMediaPlayer *player() const { return m_player; }
    bool found() const { return m_found; }

    Q_INVOKABLE void play();
    Q_INVOKABLE void pause();

    void classBegin() override;
    void componentComplete() override;

signals:
    void sourceChanged();

private:
    void load();
    void recover();

    QString m_resourceName;
    QString m_subdirectory;
    std::optional<ResourceLocator> m_locator;
    QMediaPlayer *m_player;
    bool m_found = false;
    bool m_building = false;
    bool m_wanted = false; // played and not paused since
    int m_restarts = 0;    // in a row, without the clip moving on in between
};

} // namespace brisola
