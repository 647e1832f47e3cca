#include "platform/locale.hpp"

namespace ondaria {

// FormatMessageW already answers in the system's language.
void use_user_language_for_messages() {}

}  // namespace ondaria
