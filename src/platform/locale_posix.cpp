#include <clocale>

#include "platform/locale.hpp"

namespace ondaria {

void use_user_language_for_messages() {
  // LC_CTYPE too: translations are converted to its character set, and under
  // "C" every accented letter of a Spanish text would come out as '?'.
  std::setlocale(LC_CTYPE, "");
  std::setlocale(LC_MESSAGES, "");
}

}  // namespace ondaria
