#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <span>

namespace brisola {

// Fixed-capacity single-producer single-consumer ring of plain values: no allocation and no locks
// after construction, so the render thread may use either end.
template <typename T, std::size_t Capacity> class SpscQueue {
    static_assert((Capacity & (Capacity - 1)) == 0, "capacity must be a power of two");

public:
    // Pushes all items or none, published together so the consumer sees them in one pop loop.
    bool pushAll(std::span<const T> items)
    {
        const std::size_t write = m_write.load(std::memory_order_relaxed);
        const std::size_t read = m_read.load(std::memory_order_acquire);
        if (Capacity - (write - read) < items.size())
            return false;
        for (std::size_t i = 0; i < items.size(); ++i)
            m_items[(write + i) & (Capacity - 1)] = items[i];
        m_write.store(write + items.size(), std::memory_order_release);
        return true;
    }
    bool push(const T &item) { return pushAll(std::span<const T>(&item, 1)); }

    bool pop(T &item)
    {
        const std::size_t read = m_read.load(std::memory_order_relaxed);
        if (read == m_write.load(std::memory_order_acquire))
            return false;
        item = m_items[read & (Capacity - 1)];
        m_read.store(read + 1, std::memory_order_release);
        return true;
    }

    std::size_t freeSpace() const
    {
        return Capacity - (m_write.load(std::memory_order_acquire) - m_read.load(std::memory_order_acquire));
    }

private:
    std::array<T, Capacity> m_items{};
    alignas(64) std::atomic<std::size_t> m_write{0};
    alignas(64) std::atomic<std::size_t> m_read{0};
};

} // namespace brisola
