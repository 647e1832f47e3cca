/*
 * Makes fixture files and lists folders for tests, passing each path on exactly as given.
 */
#include "support/long_files_win32.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>

#include "platform/fs.hpp"
#include "support/new_file.hpp"

namespace ondaria::testing_support {

void put(const std::string& long_path, const std::string& content) {
  // The cut at the last backslash turns `\\?\C:\a\b.txt` into `\\?\C:\a`. A failed ASSERT leaves
  // only this function; the calling test runs on.
  ASSERT_TRUE(fs::create_folders(long_path.substr(0, long_path.rfind('\\'))));
  auto file = create_or_truncate(long_path);
  ASSERT_TRUE(file) << long_path << ": " << file.error().text;
  ASSERT_TRUE(file->write(std::as_bytes(std::span(content.data(), content.size()))));
}

std::vector<std::string> names_in(const std::string& long_folder) {
  std::vector<std::string> names;
  auto listing = fs::list_folder(long_folder);
  // Windows forbids angle brackets in file names, so no real entry can look like this one.
  if (!listing) return {"<" + listing.error().text + ">"};
  while (auto entry = listing->next()) {
    if (!*entry) break;
    names.push_back((*entry)->name);
  }
  std::ranges::sort(names);
  return names;
}

}  // namespace ondaria::testing_support
