#pragma once
#include "ipc/records.hpp"

namespace ondaria {

// The fixed record shown by the about dialog.
AboutInfo about_info();

}  // namespace ondaria
