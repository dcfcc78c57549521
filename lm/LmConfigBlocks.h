// The two blocks outside readers find in sections of their own: the load-module
// configuration the loader reads, and the algorithm signature the host reads. The
// module itself never reads either.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

constexpr std::size_t kLmConfigurationBytes = 4164;
constexpr std::size_t kAlgoSignatureSectionBytes = 1052;
constexpr std::size_t kAlgoSignatureBlockBytes = 1040;
constexpr std::size_t kAlgoSignatureHexChars = 58;

extern "C" std::array<std::uint8_t, kLmConfigurationBytes> lm_configuration;
extern "C" const std::array<std::uint8_t, kAlgoSignatureSectionBytes> algo_signature;
