#include "core/WhenFinished.h"
#include "TestLoop.h"

#include <QObject>
#include <QPromise>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using namespace brisola;

// Work that has already finished is handed on later all the same, so what follows the start of
// the work sees the same state however fast the machine was.
TEST(WhenFinished, aResultIsHandedOnLaterEvenWhenTheWorkHasAlreadyFinished)
{
    QObject context;
    QPromise<int> promise;
    promise.start();
    promise.addResult(42);
    promise.finish();
    int received = 0;
    whenFinished(promise.future(), &context, [&](int value) { received = value; });
    EXPECT_EQ(received, 0);
    EXPECT_TRUE(test::waitUntil([&] { return received == 42; }));

    whenFinished(QtConcurrent::run([] { return std::make_unique<int>(7); }), &context,
                 [&](std::unique_ptr<int> value) { received = *value; });
    EXPECT_TRUE(test::waitUntil([&] { return received == 7; }));
}

TEST(WhenFinished, nothingIsHandedOnToAContextThatIsGoneOrFromWorkThatFailed)
{
    bool called = false;
    {
        QObject context;
        QPromise<int> promise;
        promise.start();
        promise.addResult(1);
        promise.finish();
        whenFinished(promise.future(), &context, [&](int) { called = true; });
    }
    QObject context;
    const QFuture<int> failed = QtConcurrent::run([]() -> int { throw std::runtime_error("unreadable"); });
    whenFinished(failed, &context, [&](int) { called = true; });
    // A watcher set up after it hears of the end after it.
    QFutureWatcher<int> after;
    bool heard = false;
    QObject::connect(&after, &QFutureWatcherBase::finished, [&] { heard = true; });
    after.setFuture(failed);
    EXPECT_TRUE(test::waitUntil([&] { return heard; }));
    EXPECT_FALSE(called);
}
