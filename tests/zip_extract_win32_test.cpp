// An entry name whose ".." passes the safety rule: in the long form it reaches
// Windows as written, which refuses it as a name, so the archive fails there
// like any output file that cannot be created.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/error.hpp"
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

TEST(ExtractZipWin32, DotDotInsideTheNameFailsTheArchiveWithTheSystemText) {
  for (const std::string name : {"a/../d.txt"}) {
    TempDir dir;
    write_text(dir / "p.zip", make_zip({{.name = "first.txt", .data = "1"},
                                        {.name = name, .data = "X"},
                                        {.name = "later.txt", .data = "2"}}));
    RecordingApp app;
    ProgressTotals totals;
    totals.total_bytes = 3;
    auto result = extract_zip(app.handle, dir / "p.zip", dir / "out/p.zip", OperationKind::extract, totals);
    ASSERT_FALSE(result) << name;
    EXPECT_EQ(result.error().text, os_error(ERROR_INVALID_NAME).text) << name;
    // What came before stays; nothing after the failing entry is looked at.
    EXPECT_EQ(list_tree(dir / "out"), (std::vector<std::string>{"p/", "p/first.txt"})) << name;
    EXPECT_EQ(read_text(dir / "out/p/first.txt"), "1");
    EXPECT_EQ(totals.processed_bytes, 1u) << name;
  }
}

}  // namespace
}  // namespace ondaria
