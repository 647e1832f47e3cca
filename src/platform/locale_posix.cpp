#include <clocale>
#include <cstdlib>
#include <ctime>

#include "platform/locale.hpp"

namespace ondaria {

void use_user_language_for_messages() {
  // LC_CTYPE too: translations are converted to its character set, and under
  // "C" every accented letter of a Spanish text would come out as '?'.
  std::setlocale(LC_CTYPE, "");
  std::setlocale(LC_MESSAGES, "");
}

void read_local_time_zone_once() {
  if (std::getenv("TZ") == nullptr) setenv("TZ", ":/etc/localtime", 0);
  tzset();
}

OemCodePage users_oem_code_page() {
  // From the environment, not setlocale: the language is what the user
  // asked for, whether or not that locale is installed here.
  return oem_code_page_for_locale(
      character_locale(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG")));
}

}  // namespace ondaria
