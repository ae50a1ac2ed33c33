/*
 * Keeps one process-wide SourceLimits, which current() reads and ScopedSourceLimits replaces, then
 * restores.
 */
#include "core/SourceLimits.h"

namespace brisola {

namespace {

SourceLimits &limitsInForce()
{
    static SourceLimits limits;
    return limits;
}

} // namespace

const SourceLimits &SourceLimits::current()
{
    return limitsInForce();
}

ScopedSourceLimits::ScopedSourceLimits(const SourceLimits &limits) : m_previous(limitsInForce())
{
    limitsInForce() = limits;
}

ScopedSourceLimits::~ScopedSourceLimits()
{
    // Nested scopes restore in reverse order, each one its own predecessor.
    limitsInForce() = m_previous;
}

} // namespace brisola
