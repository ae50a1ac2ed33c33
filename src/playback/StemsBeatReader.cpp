#include "playback/StemsBeatReader.h"

#include "chart/TempoFile.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace brisola::StemsBeatReader {

namespace {

// The engine writes a few megabytes at most; anything larger is not its tempo file.
constexpr qint64 kFileLimit = 32 * 1024 * 1024;

// Regular files only, opened without blocking, so a FIFO or device in the project folder is
// refused at once instead of holding the main thread; never more than the limit.
std::optional<QByteArray> readRegularFile(const QString &path, qint64 limit)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    std::optional<QByteArray> result;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= limit) {
        QByteArray bytes;
        qsizetype filled = 0;
        bool failed = false;
        // The file may grow while it is read: read in steps and stop one byte past the limit.
        for (;;) {
            if (filled == bytes.size()) {
                if (bytes.size() > limit)
                    break;
                bytes.resize(
                    std::min<qsizetype>(std::max<qsizetype>(bytes.size() * 2, info.st_size + 1), limit + 1));
            }
            const ssize_t got = ::read(fd, bytes.data() + filled, std::size_t(bytes.size() - filled));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                failed = true;
                break;
            }
            if (got == 0)
                break;
            filled += got;
        }
        if (!failed && filled <= limit) {
            bytes.truncate(filled);
            result = std::move(bytes);
        }
    }
    ::close(fd);
    return result;
}

} // namespace

std::optional<StemsBeats> parseBeats(const QByteArray &json)
{
    nlohmann::json root;
    try {
        root = TempoFile::parse(json);
    } catch (const nlohmann::json::exception &) {
        return std::nullopt;
    }
    if (!root.is_object())
        return std::nullopt;
    const nlohmann::json &payload = TempoFile::payload(root);

    StemsBeats result;
    result.beats = TempoFile::objectTimes(TempoFile::member(&payload, "beats"));
    std::vector<double> downbeats = TempoFile::objectTimes(TempoFile::member(&payload, "downbeats"));
    std::erase_if(downbeats, [](double d) { return !std::isfinite(d); });
    std::sort(downbeats.begin(), downbeats.end());
    // Sorted downbeats make the nearest-neighbour test logarithmic; a long file stays cheap.
    for (std::size_t i = 0; i < result.beats.size(); ++i) {
        const double b = result.beats[i];
        const auto next = std::lower_bound(downbeats.begin(), downbeats.end(), b);
        const bool near = (next != downbeats.end() && std::abs(*next - b) < kDownbeatTolerance) ||
                          (next != downbeats.begin() && std::abs(*std::prev(next) - b) < kDownbeatTolerance);
        if (near)
            result.downbeatIndexes.insert(int(i));
    }
    return result;
}

std::optional<StemsBeats> readBeats(const QString &path)
{
    const std::optional<QByteArray> bytes = readRegularFile(path, kFileLimit);
    if (!bytes)
        return std::nullopt;
    return parseBeats(*bytes);
}

} // namespace brisola::StemsBeatReader
