/*
 * Reads and writes a project's list of section boxes as a JSON array. decode refuses the whole
 * list when the text is no array or any element has a malformed id, title or page. It quietly
 * drops elements whose page or bounds are out of reach or whose id repeats. encode writes each box
 * as an object with id, title, page and bounds as [[x, y], [width, height]]. load reads the file
 * under a size limit before decoding, while save encodes first, copies a present but undecodable
 * file aside and then replaces the file atomically.
 */
#include "reader/ScoreSectionsFile.h"

#include "core/AtomicFile.h"
#include "core/BoundedFile.h"

#include <nlohmann/json.hpp>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cmath>
#include <limits>

namespace brisola::ScoreSectionsFile {

namespace {

using Json = nlohmann::json;

std::optional<std::int64_t> wholeNumber(const Json &value)
{
    if (value.is_number_integer()) {
        if (value.is_number_unsigned()) {
            const auto n = value.get<std::uint64_t>();
            if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                return std::nullopt;
            return static_cast<std::int64_t>(n);
        }
        return value.get<std::int64_t>();
    }
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // 2^63 is the first double past the range.
        if (std::isfinite(d) && d == std::trunc(d) && d >= -9223372036854775808.0 &&
            d < 9223372036854775808.0)
            return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

std::optional<std::pair<double, double>> numberPair(const Json &value)
{
    // Each entry may be an integer or a float in the JSON; both are read as doubles.
    if (!value.is_array() || value.size() != 2 || !value[0].is_number() || !value[1].is_number())
        return std::nullopt;
    return std::pair{value[0].get<double>(), value[1].get<double>()};
}

std::optional<ScoreSection> decodeSection(const Json &object)
{
    if (!object.is_object())
        return std::nullopt;
    ScoreSection section;
    // A missing or null id keeps the fresh uuid from the ScoreSection default, so entries without
    // ids still load; an id that is present but not a parsable uuid string rejects the element.
    if (auto id = object.find("id"); id != object.end() && !id->is_null()) {
        if (!id->is_string())
            return std::nullopt;
        const std::optional<QUuid> parsed = parseUuid(QString::fromStdString(id->get<std::string>()));
        if (!parsed)
            return std::nullopt;
        section.id = *parsed;
    }
    auto title = object.find("title");
    if (title == object.end() || !title->is_string())
        return std::nullopt;
    section.title = QString::fromStdString(title->get<std::string>());
    auto page = object.find("page");
    if (page == object.end())
        return std::nullopt;
    const std::optional<std::int64_t> pageIndex = wholeNumber(*page);
    if (!pageIndex)
        return std::nullopt;
    section.page = *pageIndex;
    // Absent or null bounds keep defaultSectionBounds; the two pairs are origin then size, the
    // order encode writes.
    if (auto bounds = object.find("bounds"); bounds != object.end() && !bounds->is_null()) {
        if (!bounds->is_array() || bounds->size() != 2)
            return std::nullopt;
        const auto origin = numberPair((*bounds)[0]);
        const auto size = numberPair((*bounds)[1]);
        if (!origin || !size)
            return std::nullopt;
        section.bounds = QRectF(origin->first, origin->second, size->first, size->second);
    }
    return section;
}

// A box a user could have made: finite, with a positive size, within reach of any page. Larger
// values only come from an edited file and would break every later computation on the box.
bool saneBounds(const QRectF &r)
{
    // For example, a width of 0 or -5 is refused, as is an x of 100001 against a maxCoordinate of
    // 100000.
    const double values[] = {r.x(), r.y(), r.width(), r.height()};
    for (double v : values)
        if (!std::isfinite(v) || std::fabs(v) > maxCoordinate)
            return false;
    return r.width() > 0 && r.height() > 0;
}

bool copyAside(const QString &path)
{
    // Only a regular file can be copied; opening anything else (a FIFO) could block.
    if (!QFileInfo(path).isFile())
        return false;
    // The name ends in the UTC time to the second, so two saves within the same second fall
    // through to the numbered suffixes below.
    const QString stem = path + QStringLiteral(".damaged-") +
                         QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    // QFile::copy never replaces an existing file; a taken name moves on to the next suffix.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Attempt 0 uses the bare stem and later attempts append -1 up to -99; after that no copy
        // is made and save writes nothing.
        const QString target = attempt == 0 ? stem : stem + QStringLiteral("-%1").arg(attempt);
        if (QFileInfo::exists(target))
            continue;
        // The first free name decides: a copy that fails there is not retried under another name.
        return QFile::copy(path, target);
    }
    return false;
}

} // namespace

QString path(const QString &projectFolder)
{
    return QDir(projectFolder).filePath(QString::fromLatin1(fileName));
}

std::optional<std::vector<ScoreSection>> decode(const QByteArray &bytes)
{
    // The non-throwing parse: malformed text yields a discarded value instead of an exception.
    const Json json = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (json.is_discarded() || !json.is_array())
        return std::nullopt;
    std::vector<ScoreSection> sections;
    sections.reserve(json.size());
    QSet<QUuid> seen;
    for (const Json &element : json) {
        std::optional<ScoreSection> section = decodeSection(element);
        // One malformed element rejects the whole file, whereas the checks below only drop that
        // element.
        if (!section)
            return std::nullopt;
        // Boxes no page can hold, and later copies of an id, are left out rather than refused.
        if (section->page < 0 || !saneBounds(section->bounds) || seen.contains(section->id))
            continue;
        // Only kept elements mark their id as seen, so a box dropped for bad bounds does not
        // shadow a later valid box with the same id.
        seen.insert(section->id);
        sections.push_back(std::move(*section));
    }
    return sections;
}

std::optional<QByteArray> encode(const std::vector<ScoreSection> &sections)
{
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const ScoreSection &s : sections) {
        // Only finiteness is checked here; the range and positive-size rules apply when the file
        // is read back, so a list that encodes may still lose boxes on decode.
        const double values[] = {s.bounds.x(), s.bounds.y(), s.bounds.width(), s.bounds.height()};
        for (double v : values)
            if (!std::isfinite(v))
                return std::nullopt;
        nlohmann::ordered_json object;
        object["id"] = uuidText(s.id).toStdString();
        object["title"] = s.title.toStdString();
        object["page"] = s.page;
        // Bounds nest as [[x, y], [width, height]], the shape decodeSection expects.
        object["bounds"] = {{values[0], values[1]}, {values[2], values[3]}};
        array.push_back(std::move(object));
    }
    try {
        // dump throws on a string that is not valid UTF-8; that is reported as nothing instead of
        // escaping.
        return QByteArray::fromStdString(array.dump());
    } catch (const nlohmann::json::exception &) {
        return std::nullopt;
    }
}

std::optional<std::vector<ScoreSection>> load(const QString &projectFolder)
{
    // A missing, unreadable or oversize file gives nothing, as do bytes that fail to decode.
    const std::optional<QByteArray> bytes = readBoundedFile(path(projectFolder), maxFileSize);
    if (!bytes)
        return std::nullopt;
    return decode(*bytes);
}

bool save(const QString &projectFolder, const std::vector<ScoreSection> &sections)
{
    const std::optional<QByteArray> bytes = encode(sections);
    if (!bytes)
        return false;
    const QString target = path(projectFolder);
    // A file that reads and decodes cleanly is simply overwritten; only one that does not is
    // copied aside.
    if (QFileInfo::exists(target)) {
        const std::optional<QByteArray> current = readBoundedFile(target, maxFileSize);
        // An oversize, unreadable or undecodable file counts as damaged; if copying it aside fails
        // the save stops, so its content is not overwritten.
        if ((!current || !decode(*current)) && !copyAside(target))
            return false;
    }
    // An empty result from writeFileAtomically means the write succeeded.
    return writeFileAtomically(target, *bytes).isEmpty();
}

} // namespace brisola::ScoreSectionsFile
