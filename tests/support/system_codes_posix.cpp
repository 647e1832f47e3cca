/*
 * Gives EISDIR, the errno POSIX open sets for a folder opened for writing.
 */
#include <cerrno>

#include "support/system_codes.hpp"

namespace ondaria::testing_support {

int folder_opened_as_file_code() { return EISDIR; }

}  // namespace ondaria::testing_support
