#include <windows.h>

#include "platform/locale.hpp"

namespace ondaria {

// FormatMessageW already answers in the system's language.
void use_user_language_for_messages() {}

void read_local_time_zone_once() {}

// The page Explorer and the console read such names with.
OemCodePage users_oem_code_page() { return oem_code_page_numbered(GetOEMCP()).value_or(OemCodePage::cp437); }

}  // namespace ondaria
