/*
 * Wraps the stop line as an error that steps can return.
 */
#include "ops/job_control.hpp"

#include <string>

namespace ondaria {

Error stopped_error() { return plain_error(std::string(kStoppedLine)); }

}  // namespace ondaria
