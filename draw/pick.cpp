#include "draw/pick.h"

#include <array>
#include <chrono>
#include <memory>

namespace draw {

namespace {
// PCG32 (O'Neill's permuted congruential generator, XSH RR output): small
// enough to seed afresh for every pick, where seeding a Mersenne Twister's
// 624 words would be most of the pick's cost.
class Pcg32
{
public:
    using result_type = std::uint32_t;
    static constexpr result_type min() { return 0; }
    static constexpr result_type max() { return 0xFFFFFFFFu; }

    Pcg32(std::uint64_t seed, std::uint64_t stream) : m_increment((stream << 1u) | 1u)
    {
        (*this)();
        m_state += seed;
        (*this)();
    }

    result_type operator()()
    {
        const std::uint64_t old = m_state;
        m_state = old * 6364136223846793005ull + m_increment;
        const auto xorshifted = static_cast<std::uint32_t>(((old >> 18u) ^ old) >> 27u);
        const auto rotation = static_cast<std::uint32_t>(old >> 59u);
        return (xorshifted >> rotation) | (xorshifted << ((0u - rotation) & 31u));
    }

private:
    std::uint64_t m_state = 0;
    std::uint64_t m_increment;
};

} // namespace

EntropySource::EntropySource()
{
    try {
        m_device = std::make_unique<std::random_device>();
    } catch (...) {
        // No source: the clock alone seeds every pick.
    }
}

EntropySource::~EntropySource() = default;

void EntropySource::fill(std::span<std::uint32_t> words)
{
    if (!m_device)
        return;
    try {
        for (std::uint32_t &word : words)
            word = (*m_device)();
    } catch (...) {
        // The rest keep what they hold.
    }
}

std::uint32_t freshPick(std::uint32_t n, EntropySource &entropy)
{
    const auto ticks = static_cast<std::uint64_t>(
        std::chrono::high_resolution_clock::now().time_since_epoch().count());
    std::array<std::uint32_t, 6> seed{static_cast<std::uint32_t>(ticks),
                                      static_cast<std::uint32_t>(ticks >> 32), 0, 0, 0, 0};
    entropy.fill(std::span(seed).subspan(2));
    // seed_seq mixes every word of clock and entropy into every word it gives.
    std::seed_seq sequence(seed.begin(), seed.end());
    std::array<std::uint32_t, 4> mixed{};
    sequence.generate(mixed.begin(), mixed.end());
    Pcg32 generator((std::uint64_t(mixed[0]) << 32) | mixed[1], (std::uint64_t(mixed[2]) << 32) | mixed[3]);
    return uniformBelow(n, generator);
}

} // namespace draw
