#include "drives/free_letters.hpp"
#include "platform/drives.hpp"

namespace ondaria {

std::vector<std::string> free_drive_letters(DrivePlatform& platform) {
  std::vector<std::string> letters;
  // A, B and C are never offered; the page proposes the first one, so Z leads.
  for (char c = 'Z'; c >= 'D'; --c) {
    std::string letter{c, ':'};
    if (!platform.root_answers(platform.root_of(letter))) letters.push_back(letter);
  }
  return letters;
}

}  // namespace ondaria
