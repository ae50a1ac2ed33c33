#pragma once

#include "core/Error.h"

#include <QString>

namespace brisola {

// Base of everything an engine job throws, so a caller can tell engine failures from others.
class EngineFailure : public Error {
public:
    using Error::Error;
};

// The engine's own failure: it could not be started, or a job or the check of its results failed.
class EngineError : public EngineFailure {
public:
    enum class Kind { ServerUnavailable, RenderFailed };

    static EngineError serverUnavailable(const QString &text);
    static EngineError renderFailed(const QString &text);

    Kind kind() const { return m_kind; }
    bool operator==(const EngineError &other) const
    {
        return m_kind == other.m_kind && text() == other.text();
    }

private:
    EngineError(Kind kind, const QString &text);
    Kind m_kind;
};

// A local file (the audio, the quality report, the engine log) could not be read or written.
class EngineFileError : public EngineFailure {
public:
    using EngineFailure::EngineFailure;
};

// A reply or the quality report did not have the expected form.
class EngineDecodingError : public EngineFailure {
public:
    // detail names what was wrong, for example "the key \"mscx\" is missing or not a string".
    explicit EngineDecodingError(const QString &detail);
};

// The HTTP exchange itself failed (no reply, connection lost, time-out).
class EngineTransportError : public EngineFailure {
public:
    EngineTransportError(bool connectionRefused, const QString &detail);
    bool connectionRefused() const { return m_connectionRefused; }

private:
    bool m_connectionRefused;
};

} // namespace brisola
