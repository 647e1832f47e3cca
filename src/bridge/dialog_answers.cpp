/*
 * Accepts one string or an array, reading only its first element; null, an empty array or a
 * non-string gives "".
 */
#include "bridge/dialog_answers.hpp"

#include "paths/long_path.hpp"

namespace ondaria {

std::string folder_of_choice(const Json& answer, bool directory) {
  const Json* first = answer.is_array() ? (answer.empty() ? nullptr : &answer.front()) : &answer;
  if (!first || !first->is_string()) return {};
  std::string path = first->get<std::string>();
  return directory ? path : parent_path(path);
}

}  // namespace ondaria
