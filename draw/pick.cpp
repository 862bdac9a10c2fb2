#include "pick.h"

#include <array>
#include <chrono>
#include <memory>

namespace draw {

namespace {
// The operating system's entropy source, opened once per thread. Should it
// be missing, the clock alone still seeds every pick.
std::random_device *entropy()
{
    thread_local std::unique_ptr<std::random_device> device = []() -> std::unique_ptr<std::random_device> {
        try {
            return std::make_unique<std::random_device>();
        } catch (...) {
            return nullptr;
        }
    }();
    return device.get();
}
} // namespace

std::uint32_t freshPick(std::uint32_t n)
{
    const auto ticks = static_cast<std::uint64_t>(
        std::chrono::high_resolution_clock::now().time_since_epoch().count());
    std::array<std::uint32_t, 6> seed{static_cast<std::uint32_t>(ticks),
                                      static_cast<std::uint32_t>(ticks >> 32), 0, 0, 0, 0};
    if (std::random_device *device = entropy()) {
        try {
            for (std::size_t k = 2; k < seed.size(); ++k)
                seed[k] = (*device)();
        } catch (...) {
            // Keep the clock seed.
        }
    }
    std::seed_seq sequence(seed.begin(), seed.end());
    std::mt19937 generator(sequence);
    return uniformBelow(n, generator);
}

} // namespace draw
