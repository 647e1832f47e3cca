/*
 * Fails every dialog request immediately with one shared error text, without blocking or keeping
 * any state.
 */
#include "bridge/dialogs.hpp"

namespace ondaria {
namespace {
constexpr const char* kNoDisplay = "No hay pantalla disponible para mostrar dialogos.";
}

std::expected<Json, std::string> UnavailableDialogs::open(const OpenDialogOptions&) {
  return std::unexpected(kNoDisplay);
}
std::expected<void, std::string> UnavailableDialogs::message(const std::string&) {
  return std::unexpected(kNoDisplay);
}
// An error rather than false, so the caller can tell a question nobody saw from one answered with
// no.
std::expected<bool, std::string> UnavailableDialogs::ask(const std::string&) { return std::unexpected(kNoDisplay); }
std::expected<std::optional<std::size_t>, std::string> UnavailableDialogs::choose(const ChooseOptions&) {
  return std::unexpected(kNoDisplay);
}
std::expected<std::optional<std::string>, std::string> UnavailableDialogs::save(const SaveDialogOptions&) {
  return std::unexpected(kNoDisplay);
}

}  // namespace ondaria
