#pragma once

#include <QString>

#include <stdexcept>

namespace brisola {

// A failure of the audio layer; what() and message() carry the text shown to the user.
class AudioError : public std::runtime_error {
public:
    explicit AudioError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

} // namespace brisola
