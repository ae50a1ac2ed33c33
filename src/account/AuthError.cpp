/*
 * Builds the sign-in flow's failure values. Each factory fixes a domain, a code and a description,
 * and the constructor joins them into the Error text "<domain> <code>: <description>". Codes count
 * within their own domain, so code 1 appears in three domains. network turns a transport code into
 * a fixed sentence.
 */
#include "account/AuthError.h"

#include <QNetworkReply>

namespace brisola {

// The Error base is built before the members, so it formats the arguments before they are moved;
// e.g. ("Network error", 99, "The request failed.") gives "Network error 99: The request failed.".
AuthFlowError::AuthFlowError(QString domain, int code, QString description)
    : Error(QStringLiteral("%1 %2: %3").arg(domain).arg(code).arg(description)), m_domain(std::move(domain)),
      m_code(code), m_description(std::move(description))
{}

AuthFlowError AuthFlowError::tokenExchangeFailed(const QString &details)
{
    return {QStringLiteral("Sign-in error"), 0,
            QStringLiteral("Google rejected the session exchange: ") + details};
}

AuthFlowError AuthFlowError::firebaseSignInFailed(const QString &message)
{
    return {QStringLiteral("Sign-in error"), 1, QStringLiteral("Firebase rejected the login: ") + message};
}

AuthFlowError AuthFlowError::invalidURL()
{
    return {QStringLiteral("Sign-in error"), 2, QStringLiteral("Could not create the Google URL")};
}

AuthFlowError AuthFlowError::missingCode()
{
    return {QStringLiteral("Sign-in error"), 3, QStringLiteral("Google returned no authorization code")};
}

// No factory in this file uses code 4 of the Sign-in domain.
AuthFlowError AuthFlowError::randomFailed()
{
    return {QStringLiteral("Sign-in error"), 5, QStringLiteral("Could not create a secure session code")};
}

AuthFlowError AuthFlowError::sessionNotStarted()
{
    return {QStringLiteral("Sign-in error"), 6, QStringLiteral("Could not open the Google window")};
}

AuthFlowError AuthFlowError::cancelled()
{
    return {QStringLiteral("Browser sign-in error"), 1, QStringLiteral("The sign-in was cancelled.")};
}

AuthFlowError AuthFlowError::timedOut()
{
    return {QStringLiteral("Browser sign-in error"), 2, QStringLiteral("The sign-in timed out.")};
}

AuthFlowError AuthFlowError::decoding(const QString &what)
{
    return {QStringLiteral("Unreadable answer error"), 1, what};
}

AuthFlowError AuthFlowError::network(int code)
{
    // The network layer's own texts name the address, which carries the API key: fixed texts only.
    QString text;
    // The code is the QNetworkReply error number and stays in the line as is: HostNotFoundError,
    // which is 3, gives "Network error 3: The server could not be found.".
    switch (code) {
    case QNetworkReply::ConnectionRefusedError:
        text = QStringLiteral("The server refused the connection.");
        break;
    case QNetworkReply::RemoteHostClosedError:
        text = QStringLiteral("The server closed the connection.");
        break;
    case QNetworkReply::HostNotFoundError:
        text = QStringLiteral("The server could not be found.");
        break;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
        text = QStringLiteral("The request timed out.");
        break;
    case QNetworkReply::SslHandshakeFailedError:
        text = QStringLiteral("The secure connection could not be made.");
        break;
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        text = QStringLiteral("The network is not available.");
        break;
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError:
        text = QStringLiteral("The server redirected the request elsewhere.");
        break;
    // Every code not listed, including numbers outside the enum, gets this generic sentence, so no
    // network-layer text ever reaches the line.
    default:
        text = QStringLiteral("The request failed.");
        break;
    }
    return {QStringLiteral("Network error"), code, text};
}

// Carries only a fixed sentence, with no domain or code.
SignInRequiredError::SignInRequiredError() : Error(QStringLiteral("Sign in again to continue.")) {}

} // namespace brisola
