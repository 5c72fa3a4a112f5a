#pragma once

#include <cstdint>

namespace quillarium::bench {

// xoshiro256** seeded through splitmix64. The corpus must be the same on every
// machine and library version, so nothing here uses the standard library's
// engines or distributions.
class BenchRandom {
public:
    explicit BenchRandom(std::uint64_t seed);

    std::uint64_t next();
    // Uniform in [0, bound); bound must be above 0. Rejection keeps it unbiased.
    std::uint64_t below(std::uint64_t bound);
    // Uniform in [low, high], both included.
    int between(int low, int high);
    // Uniform in [0, 1) with 53 random bits.
    double unit();

private:
    std::uint64_t m_state[4];
};

} // namespace quillarium::bench
