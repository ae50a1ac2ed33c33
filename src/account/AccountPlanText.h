#pragma once

#include "account/AuthStore.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace brisola {

// The account page's live texts: the library count line and the feedback mail.
class AccountPlanText : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // "1 chart in your Library", else the plain number and " charts in your Library".
    Q_INVOKABLE static QString countLine(qint64 projectCount);
    // The maker's feedback address: "BZFeedbackEmail" of the resources' Info.json; empty when
    // the file or the key is missing.
    Q_INVOKABLE static QString feedbackAddress();
    static QString feedbackAddress(const QString &infoFile);
    // mailto:<address>?subject=Brisola feedback&body=Account: <email, else the display name>,
    // encoded by QUrl; an empty URL when no link can be made.
    static QUrl feedbackLink(const QString &address, const std::optional<QString> &email,
                             const QString &displayName);
    Q_INVOKABLE static QUrl feedbackLink(const QString &address, brisola::AuthStore *auth);
    // Hands the link to the desktop's mail program. When the desktop reports that no mail program
    // could open it (at once or once its opener ends), `feedbackMailFailed` gives what to tell the
    // user, with the address to write to.
    Q_INVOKABLE void openFeedbackMail(QObject *desktop, brisola::AuthStore *auth, const QString &address);

Q_SIGNALS:
    void feedbackMailFailed(const QString &notice);

private:
    static QString feedbackFailureText(const QString &address);
};

} // namespace brisola
