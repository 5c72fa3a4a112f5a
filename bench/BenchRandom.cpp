/*
 * Implements the generator declared in BenchRandom.h using only fixed-width integer arithmetic, so
 * a seed yields the same stream everywhere. below, between and unit all draw from next and advance
 * the same four state words.
 */
#include "BenchRandom.h"

namespace quillarium::bench {

namespace {

std::uint64_t rotateLeft(std::uint64_t value, int bits) {
    return (value << bits) | (value >> (64 - bits));
}

std::uint64_t splitMix64(std::uint64_t& state) {
    state += 0x9e3779b97f4a7c15ULL;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

} // namespace

BenchRandom::BenchRandom(std::uint64_t seed) {
    for (std::uint64_t& word : m_state) {
        word = splitMix64(seed);
    }
}

std::uint64_t BenchRandom::next() {
    const std::uint64_t result = rotateLeft(m_state[1] * 5, 7) * 9;
    const std::uint64_t shifted = m_state[1] << 17;
    m_state[2] ^= m_state[0];
    m_state[3] ^= m_state[1];
    m_state[1] ^= m_state[2];
    m_state[0] ^= m_state[3];
    m_state[2] ^= shifted;
    m_state[3] = rotateLeft(m_state[3], 45);
    return result;
}

// For bound 10, UINT64_MAX % 10 is 5, so limit is UINT64_MAX - 5. The six top values are redrawn,
// and the values that remain form a count divisible by 10.
std::uint64_t BenchRandom::below(std::uint64_t bound) {
    // Values at or above the largest multiple of bound would favour small results.
    const std::uint64_t limit = UINT64_MAX - UINT64_MAX % bound;
    std::uint64_t value = next();
    while (value >= limit) {
        value = next();
    }
    return value % bound;
}

int BenchRandom::between(int low, int high) {
    // between(3, 8) calls below(6), which gives 0 to 5, and then adds 3.
    return low + static_cast<int>(below(static_cast<std::uint64_t>(high - low) + 1));
}

double BenchRandom::unit() {
    // Keeps the top 53 bits and scales them by 2^-53, so the largest result is 1 - 2^-53 and never
    // 1.
    return static_cast<double>(next() >> 11) * 0x1.0p-53;
}

} // namespace quillarium::bench
