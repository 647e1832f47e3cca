#pragma once
// Fixture files and listings under extended-length names, written and read
// by the test itself rather than through the trees under test.
#include <string>
#include <vector>

namespace ondaria::testing_support {

// Writes `content` to `long_path`, making the folders above it first.
void put(const std::string& long_path, const std::string& content);

// Every name in a folder, hidden ones included, sorted; a failure to list
// it comes back as the one name "<why>".
std::vector<std::string> names_in(const std::string& long_folder);

}  // namespace ondaria::testing_support
