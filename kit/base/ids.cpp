#include "kit/base/ids.h"

#include <QRandomGenerator>
#include <QString>

#include <chrono>
#include <cstdint>
#include <random>

namespace zelvo {

namespace {

/// Version 7 UUIDs (RFC 9562): 48 bits of Unix time in milliseconds, a 12-bit counter, 62 random bits. Ids made
/// one after another sort one after another, so the indexes keyed by them grow at their end rather than at random
/// pages; each thread draws from its own generator, seeded once from the system's random source, instead of asking
/// the system for every id.
class IdentifierSource
{
public:
    IdentifierSource()
    {
        std::seed_seq seed{QRandomGenerator::system()->generate(), QRandomGenerator::system()->generate(),
                           QRandomGenerator::system()->generate(), QRandomGenerator::system()->generate(),
                           QRandomGenerator::system()->generate(), QRandomGenerator::system()->generate()};
        m_random.seed(seed);
    }

    QString next()
    {
        const auto millisecondsNow = std::uint64_t(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
                .count());
        if (millisecondsNow > m_milliseconds) {
            m_milliseconds = millisecondsNow;
            // Starts low in the counter's range, leaving room for the ids of the same millisecond.
            m_counter = std::uint32_t(m_random() & 0x3ff);
        } else if (++m_counter > 0xfff) {
            // More ids in one millisecond (or the clock went back) than the counter holds: borrow the next
            // millisecond, so the order still follows creation.
            ++m_milliseconds;
            m_counter = 0;
        }
        const std::uint64_t high = (m_milliseconds << 16) | 0x7000u | m_counter;
        const std::uint64_t low = (m_random() & 0x3fffffffffffffffull) | 0x8000000000000000ull;
        return format(high, low);
    }

private:
    static QString format(std::uint64_t high, std::uint64_t low)
    {
        static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
        QString text(36, Qt::Uninitialized);
        char16_t *out = reinterpret_cast<char16_t *>(text.data());
        int position = 0;
        const auto put = [&](std::uint64_t value, int nibbles) {
            for (int shift = (nibbles - 1) * 4; shift >= 0; shift -= 4)
                out[position++] = kDigits[(value >> shift) & 0xf];
        };
        put(high >> 32, 8);
        out[position++] = u'-';
        put((high >> 16) & 0xffff, 4);
        out[position++] = u'-';
        put(high & 0xffff, 4);
        out[position++] = u'-';
        put(low >> 48, 4);
        out[position++] = u'-';
        put(low & 0xffffffffffffull, 12);
        return text;
    }

    std::mt19937_64 m_random;
    std::uint64_t m_milliseconds = 0;
    std::uint32_t m_counter = 0;
};

} // namespace

QString newIdentifier()
{
    thread_local IdentifierSource source;
    return source.next();
}

} // namespace zelvo
