/*
 * Checks that EngineClientService starts no engine process until a job needs one. It also checks
 * that a sections job and its progress pass through to the EngineClient running on a
 * FakeEngineRoot, and that stopServer stops it, with serverPid() at 0 whenever no server runs.
 */
#include "library/EngineClientService.h"

#include "FakeEngineRoot.h"
#include "TestHome.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

using namespace brisola;
using namespace brisola::test;

TEST(EngineClientService, startsNothingUntilAJobAndCarriesJobsToTheClient)
{
    const TestHome home;
    FakeEngineRoot fake;
    EngineClientService service(std::make_unique<EngineClient>(fake.options()));
    EXPECT_EQ(service.client().serverPid(), 0);
    EXPECT_TRUE(fake.launches().empty());

    const QString audio = fake.writeAudio(QStringLiteral("a.wav"), QByteArray(64, 'x'));
    std::vector<EngineProgress> reports;
    const QList<EngineSection> sections = QCoro::waitFor(
        service.analyzeSections(audio, [&](const EngineProgress &p) { reports.push_back(p); }));
    // These two sections are what the fake engine answers under the default empty config.
    EXPECT_EQ(sections,
              (QList<EngineSection>{{0.0, QStringLiteral("Intro")}, {12.5, QStringLiteral("Verse")}}));
    EXPECT_FALSE(reports.empty());
    EXPECT_NE(service.client().serverPid(), 0);

    QCoro::waitFor(service.stopServer());
    EXPECT_EQ(service.client().serverPid(), 0);
}
