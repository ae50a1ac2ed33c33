#include "playback/MappedSamples.h"

#include "playback/AudioError.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/mman.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace brisola {

namespace {

constexpr std::size_t kBatchSamples = std::size_t(1) << 16;

#ifdef MADV_POPULATE_READ
constexpr int kPopulateRead = MADV_POPULATE_READ;
#else
constexpr int kPopulateRead = 22; // Linux 5.14; older kernels refuse it
#endif

std::size_t pageSize()
{
    static const auto size = std::size_t(sysconf(_SC_PAGESIZE));
    return size;
}

QString writeFailure()
{
    return QStringLiteral("The decoded audio could not be stored in the temporary folder. Free some disk "
                          "space and open it again.");
}

} // namespace

MappedSamples::MappedSamples(const QString &folder)
{
    if (folder.isEmpty())
        throw Unavailable(writeFailure());
    const QByteArray path = QFile::encodeName(folder);
    m_fd = ::open(path.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (m_fd < 0) { // a file system without unnamed files: a named one, removed at once
        QByteArray pattern = path + "/brisola-audio-XXXXXX";
        m_fd = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (m_fd >= 0)
            ::unlink(pattern.constData());
    }
    if (m_fd < 0)
        throw Unavailable(writeFailure());
    m_batch.reserve(kBatchSamples);
}

MappedSamples::~MappedSamples()
{
    // Closing the last descriptor frees the file's blocks, which for a long song holds the
    // closing thread for a tenth of a second: never the main thread's business.
    auto release = [fd = m_fd, data = const_cast<float *>(m_data), bytes = m_mappedBytes] {
        if (data)
            ::munmap(data, bytes);
        if (fd >= 0)
            ::close(fd);
    };
    try {
        std::thread(release).detach();
    } catch (const std::system_error &) {
        release(); // no thread to be had: late is better than never
    }
}

void MappedSamples::append(const float *samples, std::size_t count)
{
    while (count > 0) {
        const std::size_t n = std::min(count, kBatchSamples - m_batch.size());
        m_batch.insert(m_batch.end(), samples, samples + n);
        samples += n;
        count -= n;
        m_size += n;
        if (m_batch.size() == kBatchSamples)
            flush();
    }
}

void MappedSamples::flush()
{
    const auto *bytes = reinterpret_cast<const char *>(m_batch.data());
    std::size_t left = m_batch.size() * sizeof(float);
    while (left > 0) {
        const ssize_t written = ::write(m_fd, bytes, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            throw Unavailable(writeFailure());
        bytes += written;
        left -= std::size_t(written);
    }
    m_batch.clear();
}

void MappedSamples::truncate(std::size_t count)
{
    if (count >= m_size)
        return;
    flush();
    if (::ftruncate(m_fd, off_t(count * sizeof(float))) != 0 || ::lseek(m_fd, 0, SEEK_END) < 0)
        throw Unavailable(writeFailure());
    m_size = count;
}

void MappedSamples::finish()
{
    flush();
    m_batch = {};
    m_mappedBytes = m_size * sizeof(float);
    if (m_mappedBytes == 0)
        return;
    void *map = ::mmap(nullptr, m_mappedBytes, PROT_READ, MAP_SHARED, m_fd, 0);
    if (map == MAP_FAILED)
        throw Unavailable(writeFailure());
    m_data = static_cast<const float *>(map);
    // Until the first keepNear() any page may have been read in.
    m_heldFrom = 0;
    m_heldTo = m_mappedBytes;
}

void MappedSamples::keepNear(std::size_t sample, std::size_t behind, std::size_t ahead) const
{
    if (!m_data)
        return;
    const std::size_t page = pageSize();
    const std::size_t at = std::min(sample, m_size) * sizeof(float);
    const std::size_t from = (at - std::min(at, behind * sizeof(float))) / page * page;
    const std::size_t to = std::min(m_mappedBytes, at + ahead * sizeof(float));
    auto *base = reinterpret_cast<char *>(const_cast<float *>(m_data));
    auto giveBack = [&](std::size_t lo, std::size_t hi) {
        hi = std::min(hi, m_mappedBytes) / page * page; // whole pages only, never the one in use
        if (hi > lo)
            ::madvise(base + lo, hi - lo, MADV_DONTNEED);
    };
    if (m_heldTo > m_heldFrom) {
        giveBack(m_heldFrom, std::min(m_heldTo, from));
        if (m_heldTo > to)
            giveBack((to + page - 1) / page * page, m_heldTo);
    }
    // Mapped into the page tables here, not only read in: the render thread then never takes a
    // page fault, which waits on the process's memory map for as long as another thread holds it.
    if (to > from && ::madvise(base + from, to - from, kPopulateRead) != 0)
        ::madvise(base + from, to - from, MADV_WILLNEED);
    m_heldFrom = from;
    m_heldTo = to;
}

} // namespace brisola
