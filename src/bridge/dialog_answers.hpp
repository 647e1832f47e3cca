#pragma once
// What a picker's answer means for the next picker, the same for every
// front door's dialogs.
#include <string>

#include "ipc/records.hpp"

namespace ondaria {

// The folder an open dialog's answer leaves the next picker in: a chosen
// folder itself, the folder holding a chosen file (the first, when there are
// several); empty for a cancel.
std::string folder_of_choice(const Json& answer, bool directory);

}  // namespace ondaria
