/*
 * Captures Qt log messages of one category by installing a static handler. The constructor points
 * s_current at itself and then installs handle, keeping the handler it replaced. handle keeps text
 * whose category name matches. The destructor puts the old handler back.
 */
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Collects what one logging category says while it lives; one capture at a time.
class LogCapture {
public:
    explicit LogCapture(QByteArray category) : m_category(std::move(category))
    {
        s_current = this;
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QStringList messages() const { return m_messages; }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        // Categories are compared by name as bytes. Messages with no category, or with any other
        // category, go to the handler that was in place before, or are dropped if there was none.
        if (s_current && context.category && QByteArray(context.category) == s_current->m_category)
            s_current->m_messages.append(text);
        else if (s_current && s_current->m_previous)
            s_current->m_previous(type, context, text);
    }

    QByteArray m_category;
    QStringList m_messages;
    QtMessageHandler m_previous = nullptr;
    static inline LogCapture *s_current = nullptr;
};
