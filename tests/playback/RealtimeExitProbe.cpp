// Plays a program that quits while RealtimeKit is being asked: as an ordinary user it holds its own
// thread, RealtimeKit given the milliseconds of its argument at each step, waits until its question
// is on a connection to the system bus, prints "returning" and returns from main with the Hold still
// there. Exit code 0 then, 1 when no connection was seen, 2 when the process may raise its threads
// itself (it would never ask).
#include "OpenDescriptors.h"
#include "TestLoop.h"
#include "WithoutRealtimeRights.h"

#include "playback/RealtimeThread.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    brisola::test::WithoutRealtimeRights asAnOrdinaryUser;
    if (brisola::test::WithoutRealtimeRights::mayUseRealtimeScheduling())
        return 2;
    const std::chrono::milliseconds timeout(argc > 1 ? std::atoll(argv[1]) : 0);
    brisola::RealtimeThread::Hold hold(gettid(), brisola::RealtimeThread::kDevicePriority,
                                       timeout.count() > 0 ? timeout
                                                           : brisola::RealtimeThread::kRealtimeKitTimeout);
    const bool onTheBus = brisola::test::waitUntil([] {
        const std::vector<std::string> descriptors = descriptorsAboveStandardError();
        return std::ranges::any_of(descriptors, [](const std::string &descriptor) {
            return descriptor.find(" socket:") != std::string::npos;
        });
    });
    std::puts("returning");
    std::fflush(stdout);
    return onTheBus ? 0 : 1;
}
