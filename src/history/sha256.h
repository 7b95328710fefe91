#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zentaro::history {

// SHA-256 of bytes (FIPS 180-4), for the machine key; small and slow enough
// for a few dozen bytes per run.
std::array<std::uint8_t, 32> Sha256(std::string_view bytes);
// The same as 64 lower-case hexadecimal digits.
std::string Sha256Hex(std::string_view bytes);

} // namespace zentaro::history
