/*
 * Turns the yes-or-no answer of holds_as_plain_name into a Status with a fixed message.
 */
#include "ops/plain_target_name.hpp"

#include "paths/long_path.hpp"

namespace ondaria {

Status check_target_name(std::string_view name) {
  if (!holds_as_plain_name(name)) return fail(plain_error(std::string(kNameNotHeld)));
  return {};
}

}  // namespace ondaria
