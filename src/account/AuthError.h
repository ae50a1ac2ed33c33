#pragma once

#include "core/Error.h"

#include <QString>

namespace brisola {

// A failure of the sign-in flow, shown as one status line "<domain> <code>: <description>", e.g.
// "Browser sign-in error 1: The sign-in was cancelled.". Every domain is plain words ending in
// "error", so the line reads as a sentence and the gate draws it as a failure. No domain or
// description ever holds an address, a query, a token or a key.
class AuthFlowError : public Error {
public:
    AuthFlowError(QString domain, int code, QString description);

    QString domain() const { return m_domain; }
    int code() const { return m_code; }
    QString description() const { return m_description; }

    // The flow's own failures.
    static AuthFlowError tokenExchangeFailed(const QString &details);
    static AuthFlowError firebaseSignInFailed(const QString &message);
    static AuthFlowError invalidURL();
    static AuthFlowError missingCode();
    static AuthFlowError randomFailed();
    static AuthFlowError sessionNotStarted();
    // The browser step.
    static AuthFlowError cancelled();
    static AuthFlowError timedOut();
    // An answer of 200 whose body does not hold what is needed; `what` names the key and the fault.
    static AuthFlowError decoding(const QString &what);
    // A transport failure, by the network layer's code, with a fixed text per code.
    static AuthFlowError network(int code);

private:
    QString m_domain;
    int m_code;
    QString m_description;
};

// validIDToken() cannot give a token without a new sign-in.
class SignInRequiredError : public Error {
public:
    SignInRequiredError();
};

} // namespace brisola
