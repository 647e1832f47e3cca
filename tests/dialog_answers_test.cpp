// Where a picker's answer leaves the next picker, in the system's own path
// form (on Windows "C:\a.txt" leaves "C:\").
#include <gtest/gtest.h>

#include <string>

#include "bridge/dialog_answers.hpp"
#include "paths/long_path.hpp"
#include "support/temp_dir.hpp"

namespace ondaria {
namespace {

TEST(DialogAnswers, AChoiceLeavesTheNextPickerInItsFolder) {
  testing_support::TempDir t;
  const std::string fotos = join_path(t.path(), "fotos");
  const std::string a = join_path(fotos, "a.jpg");
  const std::string b = join_path(join_path(t.path(), "otra"), "b.jpg");
  struct Case {
    const char* what;
    Json answer;
    bool directory;
    std::string folder;
  };
  const Case cases[] = {
      {"a file", Json(a), false, fotos},
      {"several files: the first one's", Json::array({a, b}), false, fotos},
      {"a folder: itself", Json(fotos), true, fotos},
      {"several folders: the first", Json::array({fotos, t.path()}), true, fotos},
      {"a cancel", Json(nullptr), false, ""},
      {"an empty choice", Json::array(), false, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(folder_of_choice(c.answer, c.directory), c.folder) << c.what;
  // A file at the top of a drive or of the file system leaves its root.
  std::string root = t.path();
  for (std::string up = parent_path(root); !up.empty() && up != root; up = parent_path(root)) root = up;
  EXPECT_EQ(folder_of_choice(Json(join_path(root, "a.txt")), false), root);
}

}  // namespace
}  // namespace ondaria
