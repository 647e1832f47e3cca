/*
 * Gives ERROR_ACCESS_DENIED, which CreateFile reports for a folder opened as a file.
 */
#include <windows.h>

#include "support/system_codes.hpp"

namespace ondaria::testing_support {

int folder_opened_as_file_code() { return ERROR_ACCESS_DENIED; }

}  // namespace ondaria::testing_support
