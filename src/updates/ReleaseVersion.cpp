/*
 * Parses version text into numeric parts and an optional suffix, then orders two versions part by
 * part. Missing parts count as zero, and a suffixed version sorts before the same numbers without
 * a suffix.
 */
#include "updates/ReleaseVersion.h"

#include <QStringList>

#include <algorithm>

namespace brisola {

std::optional<ReleaseVersion> ReleaseVersion::parse(const QString &text)
{
    QString rest = text.trimmed();
    if (rest.startsWith(QLatin1Char('v')) || rest.startsWith(QLatin1Char('V')))
        rest.remove(0, 1);
    ReleaseVersion version;
    const qsizetype dash = rest.indexOf(QLatin1Char('-'));
    if (dash >= 0) {
        version.m_suffix = rest.mid(dash + 1);
        // A dash with nothing after it, as in "1.2-", is refused rather than read as a release.
        if (version.m_suffix.isEmpty())
            return std::nullopt;
        rest.truncate(dash);
    }
    const QStringList parts = rest.split(QLatin1Char('.'));
    for (const QString &part : parts) {
        // Each part must be one to 18 decimal digits, so toULongLong cannot overflow: eighteen
        // nines stay below the unsigned 64-bit maximum.
        if (part.isEmpty() || part.size() > 18 ||
            !std::all_of(part.begin(), part.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
            return std::nullopt;
        version.m_parts.push_back(part.toULongLong());
    }
    return version;
}

std::strong_ordering ReleaseVersion::operator<=>(const ReleaseVersion &other) const
{
    const std::size_t count = std::max(m_parts.size(), other.m_parts.size());
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned long long mine = i < m_parts.size() ? m_parts[i] : 0;
        const unsigned long long theirs = i < other.m_parts.size() ? other.m_parts[i] : 0;
        if (mine != theirs)
            return mine <=> theirs;
    }
    // With equal numbers, the version without a suffix is the newer one, so 2.0 sorts after
    // 2.0-beta; two suffixes compare as case-sensitive text.
    if (m_suffix.isEmpty() != other.m_suffix.isEmpty())
        return m_suffix.isEmpty() ? std::strong_ordering::greater : std::strong_ordering::less;
    const int order = QString::compare(m_suffix, other.m_suffix, Qt::CaseSensitive);
    return order < 0 ? std::strong_ordering::less
                     : (order > 0 ? std::strong_ordering::greater : std::strong_ordering::equal);
}

} // namespace brisola
