// Another program changing the source or the destination while a job runs,
// at exact moments given by the job's seams: an entry swapped between its
// folder's listing and its opening is never followed or read, and a move
// deletes a source only while its copy is still the file it wrote.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "ops/run_operation.hpp"
#include "support/recording_sink.hpp"
#include "support/run_job.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_fixture.hpp"

namespace ondaria {
namespace {

using testing_support::error_lines;
using testing_support::read_text;
using testing_support::RecordingApp;
using testing_support::run_job;
using testing_support::TempDir;
using testing_support::write_text;
using testing_zip::list_tree;
using testing_zip::make_zip;
using Lines = std::vector<std::string>;
namespace stdfs = std::filesystem;

// A swap made the first time the job has listed `folder`.
JobSeams swap_after_listing(const std::string& folder, std::function<void()> swap) {
  JobSeams seams;
  seams.after_listing = [folder, swap = std::move(swap), done = false](const std::string& listed) mutable {
    if (done || listed != folder) return;
    done = true;
    swap();
  };
  return seams;
}

TEST(SourceRacesPosix, AFolderSwappedForALinkOutsideIsNeitherReadNorEmptied) {
  for (const char* operation : {"copy", "move"}) {
    TempDir t;
    write_text(t / "src/Top/a.txt", "A");
    write_text(t / "src/Top/sub/s.txt", "S");
    write_text(t / "outside/o.txt", "not yours");
    auto job = run_job(OperationRequest{operation, {t / "src/Top"}, t / "dest"},
                        swap_after_listing(t / "src/Top", [&] {
                          stdfs::rename(t / "src/Top/sub", t / "away");
                          stdfs::create_symlink(t / "outside", t / "src/Top/sub");
                        }));
    EXPECT_EQ(error_lines(job), Lines{"Error procesando Top: el origen cambio durante la operacion: sub"}) << operation;
    EXPECT_EQ(job.sink->finished(), std::vector<bool>{false}) << operation;
    // The outside folder is untouched and nothing of it came in.
    EXPECT_EQ(list_tree(t / "outside"), Lines{"o.txt"}) << operation;
    EXPECT_EQ(read_text(t / "outside/o.txt"), "not yours");
    EXPECT_FALSE(stdfs::exists(t / "dest/Top/sub/o.txt")) << operation;
    EXPECT_EQ(read_text(t / "dest/Top/a.txt"), "A") << operation;
    // The link stays where it was met, and the folder holding it with it.
    EXPECT_TRUE(stdfs::is_symlink(t / "src/Top/sub")) << operation;
    EXPECT_EQ(stdfs::exists(t / "src/Top/a.txt"), std::string(operation) == "copy");
    EXPECT_EQ(read_text(t / "away/s.txt"), "S");
  }
}

TEST(SourceRacesPosix, AFileSwappedAfterTheListingIsNotReadAndTheJobEnds) {
  struct Case {
    const char* label;
    const char* operation;
    const char* name;  // the entry of src/Top that changes
    std::function<void(const TempDir&)> swap;
  };
  const auto to_link = [](const char* name, const char* outside) {
    return [=](const TempDir& t) {
      stdfs::remove(t / (std::string("src/Top/") + name));
      stdfs::create_symlink(t / outside, t / (std::string("src/Top/") + name));
    };
  };
  const auto to_pipe = [](const TempDir& t) {
    stdfs::remove(t / "src/Top/f.txt");
    ASSERT_EQ(::mkfifo((t / "src/Top/f.txt").c_str(), 0600), 0);
  };
  const std::vector<Case> cases = {
      {"copy, a link to a file outside", "copy", "f.txt", to_link("f.txt", "outside/secret.txt")},
      {"move, a link to a file outside", "move", "f.txt", to_link("f.txt", "outside/secret.txt")},
      {"copy, a pipe", "copy", "f.txt", to_pipe},
      {"move, a pipe", "move", "f.txt", to_pipe},
      {"move, another file", "move", "f.txt",
       [](const TempDir& t) { stdfs::rename(t / "outside/secret.txt", t / "src/Top/f.txt"); }},
      {"extract, a link to an archive outside", "extract", "a.zip", to_link("a.zip", "outside/other.zip")},
  };
  for (const auto& c : cases) {
    TempDir t;
    write_text(t / "src/Top/f.txt", "mine");
    write_text(t / "src/Top/g.txt", "G");
    write_text(t / "src/Top/a.zip", make_zip({{"inside.txt", "mine"}}));
    write_text(t / "outside/secret.txt", "not yours");
    write_text(t / "outside/other.zip", make_zip({{"stolen.txt", "not yours"}}));
    const std::string top = t / "src/Top";
    auto running = std::async(std::launch::async, [&] {
      return run_job(OperationRequest{c.operation, {top}, t / "dest"}, swap_after_listing(top, [&] { c.swap(t); }));
    });
    // Only a guard against a job stuck in open(): the pipe's far end is
    // opened, which lets a blocked reader go, and the case fails.
    if (running.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
      const int writer = ::open((t / "src/Top/f.txt").c_str(), O_WRONLY | O_NONBLOCK);
      if (writer >= 0) ::close(writer);
      ADD_FAILURE() << c.label << ": the job waited on the pipe";
    }
    const RecordingApp job = running.get();
    EXPECT_EQ(error_lines(job), Lines{"Error procesando Top: el origen cambio durante la operacion: " + std::string(c.name)})
        << c.label;
    EXPECT_EQ(job.sink->finished(), std::vector<bool>{false}) << c.label;
    // Nothing swapped in was read, and the rest of the folder was done.
    const std::string entry = std::string("src/Top/") + c.name;
    EXPECT_FALSE(stdfs::exists(t / (std::string("dest/Top/") + c.name))) << c.label;
    EXPECT_FALSE(stdfs::exists(t / "dest/Top/a/stolen.txt")) << c.label;
    EXPECT_EQ(read_text(t / "dest/Top/g.txt"), "G") << c.label;
    EXPECT_TRUE(stdfs::exists(t / "outside/other.zip")) << c.label;
    // What took the entry's place stays in the source.
    EXPECT_TRUE(stdfs::is_symlink(t / entry) || stdfs::exists(t / entry)) << c.label;
  }
}

TEST(SourceRacesPosix, AMoveKeepsEverySourceWhoseCopyWentBeforeItsDeletion) {
  struct Case {
    const char* label;
    std::function<void(const TempDir&)> change;  // on the finished copies, before the batch deletion
  };
  const std::vector<Case> cases = {
      {"copies deleted",
       [](const TempDir& t) {
         stdfs::remove(t / "dest/Top/f1.txt");
         stdfs::remove(t / "dest/Top/sub/f3.txt");
       }},
      {"copies replaced by other files of the same names",
       [](const TempDir& t) {
         stdfs::remove(t / "dest/Top/f1.txt");
         write_text(t / "dest/Top/f1.txt", "one");
         stdfs::remove(t / "dest/Top/sub/f3.txt");
         write_text(t / "dest/Top/sub/f3.txt", "three");
       }},
      {"copies cut short",
       [](const TempDir& t) {
         stdfs::resize_file(t / "dest/Top/f1.txt", 1);
         stdfs::resize_file(t / "dest/Top/sub/f3.txt", 0);
       }},
  };
  for (const auto& c : cases) {
    TempDir t;
    for (int i = 0; i < 3; ++i) write_text(t / ("src/Top/f" + std::to_string(i) + ".txt"), "one");
    write_text(t / "src/Top/sub/f3.txt", "three");
    // Sources from long ago: a copy rewritten now differs at least in its time,
    // even where the file system gives the new file the old one's number.
    for (const char* name : {"f0.txt", "f1.txt", "f2.txt", "sub/f3.txt"}) {
      const struct timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
      ASSERT_EQ(::utimensat(AT_FDCWD, (t / (std::string("src/Top/") + name)).c_str(), times, 0), 0);
    }
    JobSeams seams;
    seams.before_removals = [&] { c.change(t); };
    auto job = run_job(OperationRequest{"move", {t / "src/Top"}, t / "dest"}, seams);
    Lines expected = {
        "Error procesando Top: f1.txt: la copia del destino ya no es la que hizo esta operacion; se deja en el origen",
        "Error procesando Top: sub/f3.txt: la copia del destino ya no es la que hizo esta operacion; se deja en el "
        "origen"};
    Lines got = error_lines(job);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, expected) << c.label;
    EXPECT_EQ(job.sink->logs().back(), "Operacion completada. Exitos: 0, Errores: 1.") << c.label;
    EXPECT_EQ(job.sink->finished(), std::vector<bool>{false}) << c.label;
    // The two sources stay whole, with the folders that hold them; the rest moved.
    EXPECT_EQ(list_tree(t / "src"), (Lines{"Top/", "Top/f1.txt", "Top/sub/", "Top/sub/f3.txt"})) << c.label;
    EXPECT_EQ(read_text(t / "src/Top/f1.txt"), "one");
    EXPECT_EQ(read_text(t / "src/Top/sub/f3.txt"), "three");
    EXPECT_EQ(read_text(t / "dest/Top/f2.txt"), "one") << c.label;
  }
}

TEST(SourceRacesPosix, AMovedFileWhoseCopyWentStaysInTheSource) {
  TempDir t;
  write_text(t / "src/solo.txt", "only copy");
  JobSeams seams;
  seams.before_removals = [&] { stdfs::remove(t / "dest/solo.txt"); };
  auto job = run_job(OperationRequest{"move", {t / "src/solo.txt"}, t / "dest"}, seams);
  EXPECT_EQ(error_lines(job), Lines{"Error procesando solo.txt: solo.txt: la copia del destino ya no es la que hizo "
                                  "esta operacion; se deja en el origen"});
  EXPECT_EQ(job.sink->finished(), std::vector<bool>{false});
  EXPECT_EQ(read_text(t / "src/solo.txt"), "only copy");
}

TEST(SourceRacesPosix, TheDestinationFolderDeletedMidMoveLosesNothing) {
  TempDir t;
  // Every file the user has, and its bytes.
  std::vector<std::pair<std::string, std::string>> files;
  for (const char* folder : {"uno", "dos", "tres"})
    for (int i = 0; i < 20; ++i)
      files.emplace_back(std::string("Top/") + folder + "/f" + std::to_string(i) + ".txt",
                         std::string(folder) + std::to_string(i));
  for (const auto& [name, bytes] : files) write_text(t / ("src/" + name), bytes);
  // Once the walk is in its third folder, the destination's copy of the
  // source goes with everything in it.
  JobSeams seams;
  int listed = 0;
  seams.after_listing = [&](const std::string&) {
    if (++listed == 3) stdfs::remove_all(t / "dest/Top");
  };
  auto job = run_job(OperationRequest{"move", {t / "src/Top"}, t / "dest"}, seams);
  EXPECT_EQ(job.sink->finished(), std::vector<bool>{false});
  EXPECT_FALSE(error_lines(job).empty());
  int in_source = 0;
  for (const auto& [name, bytes] : files) {
    const bool source = stdfs::exists(t / ("src/" + name)), copy = stdfs::exists(t / ("dest/" + name));
    ASSERT_TRUE(source || copy) << name << " is in neither place";
    EXPECT_EQ(read_text(t / ((source ? "src/" : "dest/") + name)), bytes) << name;
    in_source += source;
  }
  // The copies of the first folders went with the destination: their sources stayed.
  EXPECT_GE(in_source, 20);
}

}  // namespace
}  // namespace ondaria
