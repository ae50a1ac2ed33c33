#include "core/MemoryRelease.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QTimer>

#include <atomic>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace brisola::MemoryRelease {

namespace {

std::atomic<int> trims{0};
bool pending = false; // main thread only

// Long enough for the screen's children and deferred deletions to have gone.
constexpr int settleMs = 500;

} // namespace

void afterScreenClosed()
{
    auto *app = QCoreApplication::instance();
    if (!app || pending)
        return;
    pending = true;
    QTimer::singleShot(settleMs, app, [] {
        pending = false;
        QThreadPool::globalInstance()->start([] {
#if defined(__GLIBC__)
            malloc_trim(0);
#endif
            ++trims;
        });
    });
}

int trimsRun()
{
    return trims.load();
}

} // namespace brisola::MemoryRelease
