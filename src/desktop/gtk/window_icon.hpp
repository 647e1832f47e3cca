#pragma once
// The window's own icon, drawn from icons/mark.svg: 16 x 16 pixels, straight
// RGBA, row by row from the top left.
#include <array>
#include <cstddef>

namespace ondaria {

inline constexpr int window_icon_size = 16;
inline constexpr std::size_t window_icon_bytes = window_icon_size * window_icon_size * 4;

extern const std::array<unsigned char, window_icon_bytes> window_icon_rgba;

}  // namespace ondaria
