#include "drives/drive_letter.hpp"

#include "text/unicode_text.hpp"

namespace ondaria {

std::expected<std::string, std::string> normalize_drive_letter(std::string_view text) {
  std::string_view rest = trim_unicode_white_space(text);
  // Backslashes first, then colons: "Z\:" keeps its backslash and is refused.
  while (!rest.empty() && rest.back() == '\\') rest.remove_suffix(1);
  while (!rest.empty() && rest.back() == ':') rest.remove_suffix(1);

  if (rest.empty()) return std::unexpected("Selecciona una letra de unidad.");
  char c = rest.front();
  bool ascii_letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  // Both tests are needed: "AB" starts with a letter but counts two characters, while "é" counts
  // one but its first byte is not ASCII.
  if (count_characters(rest) != 1 || !ascii_letter)
    return std::unexpected("La letra de unidad debe ser una sola letra de A a Z.");
  if (c >= 'a') c = static_cast<char>(c - 'a' + 'A');
  return std::string{c, ':'};
}

std::string drive_root(const std::string& letter) { return letter + "\\"; }

}  // namespace ondaria
