/*
 * Answers with a lone line feed, viewed in static storage.
 */
#include "platform/line_end.hpp"

namespace ondaria {

std::string_view system_line_end() { return "\n"; }

}  // namespace ondaria
