#include "platform/windows_command_line.hpp"

namespace ondaria {

std::string quote_windows_argument(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) return arg;

  // Inside quotes, backslashes are literal unless a quote follows them; so
  // they are doubled before an escaped quote and before the closing quote.
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      quoted.append(backslashes * 2 + 1, '\\');
    } else {
      quoted.append(backslashes, '\\');
    }
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, '\\');
  quoted += '"';
  return quoted;
}

std::string windows_command_line(const std::string& program, const std::vector<std::string>& args) {
  // The program name ends at the first blank, or at the closing quote; it
  // knows no escapes (and no Windows file name holds a quote).
  std::string line = program.find_first_of(" \t") == std::string::npos ? program : "\"" + program + "\"";
  for (const auto& arg : args) line += " " + quote_windows_argument(arg);
  return line;
}

}  // namespace ondaria
