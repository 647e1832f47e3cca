#pragma once
// What a job says and returns when it stops on request. The request itself
// is the job's stop source, held by whoever started it (RunningJobs).
#include <string_view>

#include "platform/error.hpp"

namespace ondaria {

inline constexpr std::string_view kStoppedLine = "Operacion detenida por el usuario.";

// What a step returns when it stops on request; the runner reports the stop itself.
Error stopped_error();

}  // namespace ondaria
