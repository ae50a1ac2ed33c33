#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace brisola::test {

// Runs the event loop until the player's Play is answered (a sound card's output starts in the
// background): it plays, or its errorMessage says why not. Returns whether it plays.
template <typename Player> bool awaitStart(Player &player)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (player.isPlaying() || !player.errorMessage().isNull())
            loop.quit();
    });
    poll.start(5);
    if (!player.isPlaying() && player.errorMessage().isNull())
        loop.exec();
    return player.isPlaying();
}

} // namespace brisola::test
