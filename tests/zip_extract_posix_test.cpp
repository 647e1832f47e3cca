// An entry name whose ".." passes the safety rule reaches the system as written: POSIX resolves it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/recording_sink.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_fixture.hpp"
#include "zip/extract_zip.hpp"

namespace ondaria {
namespace {

using testing_support::read_text;
using testing_support::RecordingApp;
using testing_support::TempDir;
using testing_support::write_text;
using namespace testing_zip;

TEST(ExtractZipPosix, DotDotInsideTheNameIsResolvedByTheSystem) {
  TempDir dir;
  write_text(dir / "p.zip", make_zip({{.name = "a/c.txt", .data = "C"}, {.name = "a/../d.txt", .data = "D"}}));
  RecordingApp app;
  ProgressTotals totals;
  totals.total_bytes = 2;
  auto result = extract_zip(app.handle, dir / "p.zip", dir / "out/p.zip", OperationKind::extract, totals);
  ASSERT_TRUE(result) << result.error().text;
  EXPECT_EQ(list_tree(dir / "out"), (std::vector<std::string>{"p/", "p/a/", "p/a/c.txt", "p/d.txt"}));
  EXPECT_EQ(read_text(dir / "out/p/a/c.txt"), "C");
  EXPECT_EQ(read_text(dir / "out/p/d.txt"), "D");
  // Each entry reports twice, once before its data and once after its single chunk. The text is
  // the entry's own name with backslashes for slashes, so the ".." still shows although the file
  // went to p/d.txt.
  EXPECT_EQ(app.sink->progress_texts(),
            (std::vector<std::string>{"a\\c.txt", "a\\c.txt", "a\\..\\d.txt", "a\\..\\d.txt"}));
  EXPECT_EQ(totals.processed_bytes, 2u);
}

}  // namespace
}  // namespace ondaria
