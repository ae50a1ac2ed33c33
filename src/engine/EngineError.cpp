#include "engine/EngineError.h"

namespace brisola {

EngineFailure::EngineFailure(QString description)
    : m_description(std::move(description)), m_what(m_description.toUtf8())
{}

EngineError::EngineError(Kind kind, const QString &text, const QString &description)
    : EngineFailure(description), m_kind(kind), m_text(text)
{}

EngineError EngineError::serverUnavailable(const QString &text)
{
    // Only a text of zero characters falls back; a blank is shown as it is.
    return EngineError(Kind::ServerUnavailable, text,
                       text.isEmpty() ? QStringLiteral("Could not start the local engine") : text);
}

EngineError EngineError::renderFailed(const QString &text)
{
    return EngineError(Kind::RenderFailed, text, text);
}

EngineDecodingError::EngineDecodingError(const QString &detail)
    : EngineFailure(QStringLiteral("The engine's reply could not be read: %1.").arg(detail))
{}

EngineTransportError::EngineTransportError(bool connectionRefused, const QString &detail)
    : EngineFailure(QStringLiteral("The local engine could not be reached: %1").arg(detail)),
      m_connectionRefused(connectionRefused)
{}

} // namespace brisola
