#pragma once
// Which drive letters a new short access may take.
#include <string>
#include <vector>

namespace ondaria {

class DrivePlatform;

// Letters Z down to D whose drive root does not answer, in that order.
std::vector<std::string> free_drive_letters(DrivePlatform& platform);

}  // namespace ondaria
