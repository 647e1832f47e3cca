// The look before a job meets links below the destination as the job does:
// as the link itself, never what it points to.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/find_conflicts.hpp"
#include "platform/target_tree.hpp"
#include "support/run_job.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_fixture.hpp"

namespace ondaria {
namespace {

using testing_support::TempDir;
using testing_support::write_text;
using Lines = std::vector<std::string>;
namespace stdfs = std::filesystem;

// Expected texts go through below_text, as the joined form is the platform layer's to choose; a
// literal "F/nuevo.txt" would tie the cases to one separator.
std::string shown(const Lines& parts) { return fs::TargetTree::below_text(parts); }

// Each case gets its own tree. The look runs first and the job second on that same tree, so both
// meet the same link.
TEST(FindConflictsPosix, ALinkAtATargetIsOneConflictAndTheJobRefusesIt) {
  struct Case {
    const char* label;
    std::function<void(const TempDir&)> plant;
    const char* operation;
    Lines sources;   // below the temporary folder
    // Its size is also the expected count, so every conflict of the case has to be listed, and no
    // more than the five examples a report gives.
    Lines examples;  // sorted
  };
  const Case cases[] = {
      {"a dangling link at a file's target",
       [](const TempDir& t) {
         write_text(t / "src/nuevo.txt", "new");
         stdfs::create_directories(t / "dest");
         // outside/nuevo.txt is never created: a check that followed the link would find nothing
         // there and count 0 instead of 1.
         stdfs::create_symlink(t / "outside/nuevo.txt", t / "dest/nuevo.txt");
       },
       "copy", {"src/nuevo.txt"}, {"nuevo.txt"}},
      {"a dangling link at a file's target below a folder",
       [](const TempDir& t) {
         write_text(t / "src/F/nuevo.txt", "new");
         stdfs::create_directories(t / "dest/F");
         stdfs::create_symlink("nowhere", t / "dest/F/nuevo.txt");
       },
       "move", {"src/F"}, {shown({"F", "nuevo.txt"})}},
      // What the link points to is not walked: the job goes no further either.
      {"a link to a folder at a source folder's target",
       [](const TempDir& t) {
         write_text(t / "src/tree/a.txt", "new");
         write_text(t / "src/tree/b.txt", "new");
         // Same names as the sources on purpose: a look that went through the link would report
         // a.txt and b.txt below tree, 2 conflicts, instead of tree alone.
         write_text(t / "outside/a.txt", "old");
         write_text(t / "outside/b.txt", "old");
         stdfs::create_directories(t / "dest");
         stdfs::create_directory_symlink(t / "outside", t / "dest/tree");
       },
       "copy", {"src/tree"}, {"tree"}},
      {"a dangling link at a subfolder's target",
       [](const TempDir& t) {
         write_text(t / "src/tree/sub/a.txt", "new");
         stdfs::create_directories(t / "dest/tree");
         stdfs::create_directory_symlink(t / "nowhere", t / "dest/tree/sub");
       },
       "move", {"src/tree"}, {shown({"tree", "sub"})}},
      {"a link where an archive entry's folder goes",
       [](const TempDir& t) {
         write_text(t / "src/arch.zip", testing_zip::make_zip({{"sub/x.txt", "zip"}, {"sub/y.txt", "zip"}}));
         write_text(t / "outside/x.txt", "old");
         stdfs::create_directories(t / "dest/arch");
         stdfs::create_directory_symlink(t / "outside", t / "dest/arch/sub");
       },
       "extract", {"src/arch.zip"}, {shown({"arch", "sub"})}},
      {"a link where an archive's output folder goes",
       [](const TempDir& t) {
         write_text(t / "src/arch.zip", testing_zip::make_zip({{"x.txt", "zip"}}));
         write_text(t / "outside/x.txt", "old");
         stdfs::create_directories(t / "dest");
         stdfs::create_directory_symlink(t / "outside", t / "dest/arch");
       },
       "extract", {"src/arch.zip"}, {"arch"}},
  };
  for (const auto& c : cases) {
    TempDir t;
    c.plant(t);
    Lines sources;
    // The cases hold relative paths because the temporary folder exists only from here on and
    // differs for each case.
    for (const auto& source : c.sources) sources.push_back(t / source);
    auto report = find_conflicts(OperationRequest{c.operation, sources, t / "dest"});
    ASSERT_TRUE(report) << c.label << ": " << report.error();
    // Sorted in a copy, so the order in which the walk meets the conflicts does not matter.
    Lines examples = report->examples;
    std::sort(examples.begin(), examples.end());
    EXPECT_EQ(examples, c.examples) << c.label;
    EXPECT_EQ(report->count, c.examples.size()) << c.label;
    auto job = testing_support::run_job(c.operation, sources, t / "dest");
    // Exactly one end, and a failed one.
    EXPECT_EQ(job.sink->finished(), std::vector<bool>{false}) << c.label;
    // A false result alone could come from any failure; the logged text ties it to the link. Only
    // the end of the line is compared, so what precedes it is free.
    const Lines logs = job.sink->logs();
    EXPECT_TRUE(std::any_of(logs.begin(), logs.end(),
                            [](const std::string& line) { return line.ends_with("el destino es un enlace y no se sigue"); }))
        << c.label;
  }
}

}  // namespace
}  // namespace ondaria
