/*
 * Builds the account page's texts: a singular or plural library count, and a feedback mail link.
 * feedbackAddress reads the address from a bounded JSON resource. feedbackLink turns that address
 * and the signed-in account into a mailto URL. openFeedbackMail hands the URL to the desktop
 * services and emits feedbackMailFailed with a readable notice when the opener reports failure.
 */
#include "account/AccountPlanText.h"

#include "account/AuthStore.h"
#include "core/BoundedFile.h"
#include "core/ResourceLocator.h"
#include "platform/DesktopServices.h"

#include <QPointer>
#include <QUrlQuery>

#include <nlohmann/json.hpp>

namespace brisola {

QString AccountPlanText::countLine(qint64 projectCount)
{
    // Only exactly 1 takes the singular; 0 reads "0 charts in your Library".
    if (projectCount == 1)
        return QStringLiteral("1 chart in your Library");
    return QString::number(projectCount) + QStringLiteral(" charts in your Library");
}

QString AccountPlanText::feedbackAddress()
{
    const auto path = ResourceLocator::standard().path(QStringLiteral("Info.json"));
    return path ? feedbackAddress(*path) : QString();
}

QString AccountPlanText::feedbackAddress(const QString &infoFile)
{
    // Reads at most 1024 × 1024 bytes; when no bytes come back the address is empty.
    const auto bytes = readBoundedFile(infoFile, 1024 * 1024);
    if (!bytes)
        return {};
    // With exceptions off, malformed JSON parses to a discarded value that fails is_object, so a
    // bad file yields an empty address instead of throwing.
    const nlohmann::json info = nlohmann::json::parse(bytes->begin(), bytes->end(), nullptr, false);
    if (!info.is_object())
        return {};
    const auto it = info.find("BZFeedbackEmail");
    if (it == info.end() || !it->is_string())
        return {};
    return QString::fromStdString(it->get<std::string>()).trimmed();
}

QUrl AccountPlanText::feedbackLink(const QString &address, const std::optional<QString> &email,
                                   const QString &displayName)
{
    if (address.isEmpty())
        return {};
    // QUrlQuery reads "%" and "+" in a value as already encoded and leaves them be; a mail
    // program may read a bare "+" as a space, so both go in encoded.
    const auto value = [](QString text) {
        // Percent is replaced first so the later %2B is not escaped again: "a+b%" becomes
        // "a%2Bb%25".
        return text.replace(QLatin1Char('%'), QLatin1String("%25"))
            .replace(QLatin1Char('+'), QLatin1String("%2B"));
    };
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("subject"), QStringLiteral("Brisola feedback"));
    query.addQueryItem(QStringLiteral("body"),
                       value(QStringLiteral("Account: ") + (email ? *email : displayName)));
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(address);
    url.setQuery(query);
    // An empty URL is what openFeedbackMail treats as nothing to open.
    return url.isValid() ? url : QUrl();
}

QUrl AccountPlanText::feedbackLink(const QString &address, AuthStore *auth)
{
    if (!auth)
        return feedbackLink(address, std::nullopt, QStringLiteral("Google account"));
    const auto user = auth->user();
    return feedbackLink(address, user ? user->email : std::nullopt, auth->displayName());
}

void AccountPlanText::openFeedbackMail(QObject *desktop, AuthStore *auth, const QString &address)
{
    auto *services = qobject_cast<DesktopServices *>(desktop);
    const QUrl link = feedbackLink(address, auth);
    if (!services || link.isEmpty())
        return;
    // The QPointer lets a late verdict arrive after this object is gone; only a failure emits the
    // signal.
    services->openUrl(link, [texts = QPointer<AccountPlanText>(this), address](bool opened) {
        if (texts && !opened)
            emit texts->feedbackMailFailed(feedbackFailureText(address));
    });
}

QString AccountPlanText::feedbackFailureText(const QString &address)
{
    return QStringLiteral("No mail program could be opened on this computer. Write to %1 from your mail.")
        .arg(address.trimmed());
}

} // namespace brisola
