/*
 * Existence means the attribute query succeeded, so any failure gives false.
 */
#include "paths/long_path.hpp"
#include "platform/fs.hpp"

namespace ondaria {

bool path_exists(const std::string& path) { return fs::attributes(path).has_value(); }

}  // namespace ondaria
