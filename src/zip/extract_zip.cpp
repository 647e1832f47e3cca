#include "zip/extract_zip.hpp"

namespace ondaria {

// Placeholders until the ZIP reader lands.
bool is_zip_name(std::string_view) { return false; }
Result<std::uint64_t> measure_zip(const std::string&) { return fail(plain_error("ZIP no disponible")); }
Status extract_zip(const AppHandle&, const std::string&, const std::string&, OperationKind, ProgressTotals&) {
  return fail(plain_error("ZIP no disponible"));
}

}  // namespace ondaria
