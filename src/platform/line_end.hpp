#pragma once
// How text files end their lines on this system.
#include <string_view>

namespace ondaria {

std::string_view system_line_end();

}  // namespace ondaria
