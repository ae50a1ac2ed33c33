/*
 * Builds the engine failure types on top of the base Error text, choosing each one's user-facing
 * message. EngineError pairs a Kind with its text, while the decoding and transport errors wrap
 * their detail in a fixed sentence; the transport error also keeps whether the connection was
 * refused.
 */
#include "engine/EngineError.h"

namespace brisola {

EngineError::EngineError(Kind kind, const QString &text) : EngineFailure(text), m_kind(kind) {}

EngineError EngineError::serverUnavailable(const QString &text)
{
    // Only a text of zero characters falls back; a blank is shown as it is.
    return EngineError(Kind::ServerUnavailable,
                       text.isEmpty() ? QStringLiteral("Could not start the local engine") : text);
}

EngineError EngineError::renderFailed(const QString &text)
{
    return EngineError(Kind::RenderFailed, text);
}

EngineDecodingError::EngineDecodingError(const QString &detail)
    : EngineFailure(QStringLiteral("The engine's reply could not be read: %1.").arg(detail))
{}

EngineTransportError::EngineTransportError(bool connectionRefused, const QString &detail)
    : EngineFailure(QStringLiteral("The local engine could not be reached: %1").arg(detail)),
      m_connectionRefused(connectionRefused)
{}

} // namespace brisola
