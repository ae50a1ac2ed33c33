#include "core/ResourceLocator.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

using namespace brisola;

namespace {

// Sets BRISOLA_RESOURCES (or clears it) for as long as it lives.
class ResourcesVariable {
public:
    explicit ResourcesVariable(const QByteArray &value) : m_saved(qgetenv("BRISOLA_RESOURCES"))
    {
        if (value.isEmpty())
            qunsetenv("BRISOLA_RESOURCES");
        else
            qputenv("BRISOLA_RESOURCES", value);
    }
    ~ResourcesVariable()
    {
        if (m_saved.isEmpty())
            qunsetenv("BRISOLA_RESOURCES");
        else
            qputenv("BRISOLA_RESOURCES", m_saved);
    }

private:
    QByteArray m_saved;
};

} // namespace

// A program finds its resources from its own location only (here the copy the build tree keeps
// beside it); the variable is looked at first. No other folder, the source tree's least of all.
TEST(ResourceLocator, theStandardRootsAreTheVariableAndTheProgramsOwnFolderOnly)
{
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/resources");
    {
        const ResourcesVariable unset({});
        EXPECT_EQ(ResourceLocator::standard().roots(), QStringList{beside});
        const auto info = ResourceLocator::standard().path(QStringLiteral("Info.json"));
        ASSERT_TRUE(info) << "no resources beside " << beside.toStdString();
        EXPECT_TRUE(info->startsWith(beside)) << info->toStdString();
        // Like an installation, the build tree's copy has no developer's identity configuration.
        EXPECT_FALSE(ResourceLocator::standard().path(QStringLiteral("identity.json")));
    }
    const ResourcesVariable named("/elsewhere/resources");
    EXPECT_EQ(ResourceLocator::standard().roots(),
              (QStringList{QStringLiteral("/elsewhere/resources"), beside}));
}
