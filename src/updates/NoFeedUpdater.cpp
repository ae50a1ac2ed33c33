/*
 * Logs once at start that no release feed is set, and answers every check with a not-found report
 * that carries that same note.
 */
#include "updates/NoFeedUpdater.h"

#include "core/LogCategories.h"

namespace brisola {

QString NoFeedUpdater::startNote()
{
    return QStringLiteral("No release feed is configured, so this copy does not update itself: whoever "
                          "installed it provides its updates.");
}

void NoFeedUpdater::start()
{
    qCInfo(updatesLog).noquote() << startNote();
}

void NoFeedUpdater::checkForUpdatesInBackground()
{
    m_delegate.updaterDidNotFindUpdate(UpdateError(startNote()));
}

} // namespace brisola
