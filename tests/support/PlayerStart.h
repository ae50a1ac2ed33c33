#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace brisola::test {

// Runs the event loop until the player's Play is answered (a sound card's output starts in the
// background, and the player plays meanwhile): it plays, or its errorMessage says why not. Returns
// whether it plays.
template <typename Player> bool awaitStart(Player &player)
{
    auto asked = [&] { return player.isPlaying() && player.output().isStarting(); };
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!asked())
            loop.quit();
    });
    poll.start(5);
    if (asked())
        loop.exec();
    return player.isPlaying();
}

} // namespace brisola::test
