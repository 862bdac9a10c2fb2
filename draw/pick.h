#pragma once

#include <concepts>
#include <cstdint>
#include <memory>
#include <random>
#include <span>

namespace draw {

// A uniform integer in [0, n) from any random bit generator whose range fits
// 32 bits, without modulo bias: draws are combined until they span at least n
// values, and a combination from the incomplete top stretch of that span is
// thrown away and drawn again. n == 0 gives 0.
template <std::uniform_random_bit_generator G>
std::uint32_t uniformBelow(std::uint32_t n, G &gen)
{
    static_assert(G::max() - G::min() <= 0xFFFFFFFFull, "generator range must fit 32 bits");
    if (n <= 1)
        return 0;
    const std::uint64_t range = std::uint64_t(G::max() - G::min()) + 1;
    for (;;) {
        std::uint64_t span = 1;
        std::uint64_t value = 0;
        while (span < n) {
            value = value * range + std::uint64_t(gen() - G::min());
            span *= range;
        }
        // span < n * range <= 2^64, so nothing above overflows.
        const std::uint64_t usable = span - span % n;
        if (value < usable)
            return static_cast<std::uint32_t>(value % n);
    }
}

// The operating system's entropy source, for the picks of one thread. Each
// thread that picks keeps its own for as long as it picks; it is no
// thread_local, since the Windows build frees a thread's thread_local
// storage before it destroys the objects in it.
class EntropySource
{
public:
    EntropySource();
    ~EntropySource();
    EntropySource(const EntropySource &) = delete;
    EntropySource &operator=(const EntropySource &) = delete;

    // Fills `words` from the source. Without one, or should it fail, they
    // (or the rest of them) keep what they hold.
    void fill(std::span<std::uint32_t> words);

private:
    std::unique_ptr<std::random_device> m_device;
};

// One pick for the rolling draw: a generator seeded afresh from the
// high-resolution clock mixed with the entropy source (the clock alone when
// the source has nothing), then uniformBelow(n).
std::uint32_t freshPick(std::uint32_t n, EntropySource &entropy);

} // namespace draw
