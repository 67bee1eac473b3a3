// Pseudo-random file bytes for tests: a shifted, repeated or lost piece of a
// transfer shows as a mismatch. The same size and seed give the same bytes in
// every run and every binary.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace testing_support {

std::string Noise(size_t size, uint32_t seed = 2463534242u);

}  // namespace testing_support
