#pragma once
// The language of the system's own texts (error descriptions, the toolkit's
// dialog buttons) follows the user's environment. Numbers never do: only
// the messages and character classes are taken, never LC_NUMERIC, so every
// figure the program writes keeps its decimal point.
#include "text/oem_code_pages.hpp"

namespace ondaria {

// Call once at the start of main, before any thread or toolkit starts.
void use_user_language_for_messages();
// The same: the local time zone is read once. With TZ unset, every local
// time conversion (one per archive entry, inside the ZIP library) looked at
// /etc/localtime again; naming that file in TZ reads it once. A zone changed
// while the program runs is seen at its next start. Nothing on Windows.
void read_local_time_zone_once();

// The code page of the user's system for names that do not say theirs
// (ZIP entries from DOS and Windows): on Windows the system's OEM code page,
// elsewhere the one Windows gives the user's language. 437 where no table
// here fits. Reads the environment: a job asks once, before it starts.
OemCodePage users_oem_code_page();

}  // namespace ondaria
