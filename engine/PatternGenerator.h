#pragma once
#include <cstdint>

// The 32-bit xorshift source that rolls and fills draw from, so that a pattern or a fill is the same
// every time for the same seed.
class XorshiftSource
{
public:
    explicit XorshiftSource (std::uint32_t startState) noexcept : state (startState) {}

    // A number in [0, 1) from the low 24 bits of the next state.
    double next() noexcept
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return (double) (state & 0xFFFFFFu) / 16777216.0;
    }

    double operator()() noexcept { return next(); }

    // One of `count` things (count >= 1), from one draw.
    int pick (int count) noexcept
    {
        const int k = (int) (next() * count);
        return k < count - 1 ? k : count - 1;
    }

    std::uint32_t getState() const noexcept { return state; }

private:
    std::uint32_t state;
};

// Start states of the generator's phases, derived from the roll's seed.
namespace RollSeeds
{
constexpr std::uint32_t reorder (std::uint32_t seed) noexcept { return seed != 0 ? seed : 0x9e3779b9u; }
constexpr std::uint32_t variety (std::uint32_t seed) noexcept { return (seed ^ 0x2545f490u) | 1u; }
constexpr std::uint32_t effects (std::uint32_t seed) noexcept { return (seed ^ 0x5bd1e994u) | 1u; }
constexpr std::uint32_t alwaysMask (std::uint32_t seed, int step) noexcept
{
    return (((std::uint32_t) step + 1u) * 0x9E3779B1u ^ seed) | 1u;
}
constexpr std::uint32_t rearrange (std::uint32_t seed) noexcept { return (seed ^ 0x1b873592u) | 1u; }
constexpr std::uint32_t fill (std::uint32_t seed) noexcept { return (seed ^ 0x68e31da4u) | 1u; }
}
