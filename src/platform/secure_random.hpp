#pragma once
#include <cstddef>
#include <span>

#include "platform/error.hpp"

namespace ondaria {

// Fills `out` from the operating system's cryptographic random source.
Status secure_random_bytes(std::span<std::byte> out);

}  // namespace ondaria
