#include "support/remove_tree.hpp"

#include "paths/long_path.hpp"
#include "platform/fs.hpp"

namespace ondaria::testing_support {

// The window's own removal: it takes the long form, which alone reaches names
// Windows would otherwise trim (a trailing space or dot).
Status remove_tree(const std::string& path) { return fs::remove_tree(to_long_path(path)); }

}  // namespace ondaria::testing_support
