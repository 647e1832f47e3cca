// Another program changing the source or the destination while a job runs,
// at exact moments given by the job's seams: an entry swapped between its
// folder's listing and its opening is never followed or read.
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
#include "support/temp_dir.hpp"
#include "support/zip_fixture.hpp"

namespace ondaria {
namespace {

using testing_support::read_text;
using testing_support::RecordingApp;
using testing_support::TempDir;
using testing_support::write_text;
using testing_zip::list_tree;
using testing_zip::make_zip;
using Lines = std::vector<std::string>;
namespace stdfs = std::filesystem;

RecordingApp run_with(const OperationRequest& request, JobSeams seams) {
  RecordingApp app;
  run_operation_with_seams(app.handle, request, std::move(seams));
  return app;
}

Lines errors_of(const RecordingApp& job) {
  Lines errors;
  for (const auto& line : job.sink->logs())
    if (line.starts_with("Error")) errors.push_back(line);
  return errors;
}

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
    auto job = run_with(OperationRequest{operation, {t / "src/Top"}, t / "dest"},
                        swap_after_listing(t / "src/Top", [&] {
                          stdfs::rename(t / "src/Top/sub", t / "away");
                          stdfs::create_symlink(t / "outside", t / "src/Top/sub");
                        }));
    EXPECT_EQ(errors_of(job), Lines{"Error procesando Top: el origen cambio durante la operacion: sub"}) << operation;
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
      return run_with(OperationRequest{c.operation, {top}, t / "dest"}, swap_after_listing(top, [&] { c.swap(t); }));
    });
    // Only a guard against a job stuck in open(): the pipe's far end is
    // opened, which lets a blocked reader go, and the case fails.
    if (running.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
      const int writer = ::open((t / "src/Top/f.txt").c_str(), O_WRONLY | O_NONBLOCK);
      if (writer >= 0) ::close(writer);
      ADD_FAILURE() << c.label << ": the job waited on the pipe";
    }
    const RecordingApp job = running.get();
    EXPECT_EQ(errors_of(job), Lines{"Error procesando Top: el origen cambio durante la operacion: " + std::string(c.name)})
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

}  // namespace
}  // namespace ondaria
