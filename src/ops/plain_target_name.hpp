#pragma once
// A target name the system cannot hold as it is written: on Windows a device
// name, a trailing dot or space, a forbidden character. Such a name is only
// reachable through the extended form, where it becomes a file no ordinary
// program opens or deletes, or opens a device instead; it is refused before
// anything is made under it.
#include <string_view>

#include "platform/error.hpp"

namespace ondaria {

inline constexpr std::string_view kNameNotHeld = "el nombre no es valido en este sistema";

// Success for a name the system holds; the failure names nothing else, the
// caller says which target it was.
Status check_target_name(std::string_view name);

}  // namespace ondaria
