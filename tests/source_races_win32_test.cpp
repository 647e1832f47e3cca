// Another program changing the source or the destination while a job runs on
// Windows, at the moments the job's seams give: another file put where the
// listing saw one is not read, and a move deletes a source only while its copy
// is still the file it wrote. Links and junctions swapped in are left to the
// source tree's own tests: Wine cannot make them.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "ops/run_operation.hpp"
#include "support/recording_sink.hpp"
#include "support/run_job.hpp"
#include "support/temp_dir.hpp"

namespace ondaria {
namespace {

using testing_support::error_lines;
using testing_support::read_text;
using testing_support::run_job;
using testing_support::TempDir;
using testing_support::write_text;
using Lines = std::vector<std::string>;
namespace stdfs = std::filesystem;

TEST(SourceRacesWin32, AnotherFilePutWhereTheListingSawOneIsNotRead) {
  TempDir t;
  write_text(t / "src/Top/f.txt", "mine");
  write_text(t / "src/Top/g.txt", "G");
  write_text(t / "outside/secret.txt", "not yours");
  JobSeams seams;
  bool swapped = false;
  seams.after_listing = [&](const std::string&) {
    if (swapped) return;
    swapped = true;
    stdfs::rename(t / "outside/secret.txt", t / "src/Top/f.txt");
  };
  auto job = run_job(OperationRequest{"move", {t / "src/Top"}, t / "dest"}, seams);
  EXPECT_EQ(error_lines(job), Lines{"Error procesando Top: el origen cambio durante la operacion: f.txt"});
  EXPECT_EQ(job.sink->finished(), std::vector<bool>{false});
  EXPECT_FALSE(stdfs::exists(t / "dest/Top/f.txt"));
  EXPECT_EQ(read_text(t / "dest/Top/g.txt"), "G");
  EXPECT_EQ(read_text(t / "src/Top/f.txt"), "not yours");
  EXPECT_FALSE(stdfs::exists(t / "src/Top/g.txt"));
}

TEST(SourceRacesWin32, AMoveKeepsEverySourceWhoseCopyWentBeforeItsDeletion) {
  TempDir t;
  write_text(t / "src/Top/uno.txt", "1");
  write_text(t / "src/Top/dos.txt", "2");
  write_text(t / "src/Top/sub/tres.txt", "3");
  JobSeams seams;
  seams.before_removals = [&] {
    stdfs::remove(t / "dest/Top/uno.txt");
    stdfs::resize_file(t / "dest/Top/sub/tres.txt", 0);
  };
  auto job = run_job(OperationRequest{"move", {t / "src/Top"}, t / "dest"}, seams);
  Lines got = error_lines(job);
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (Lines{"Error procesando Top: sub\\tres.txt: la copia del destino ya no es la que hizo esta "
                        "operacion; se deja en el origen",
                        "Error procesando Top: uno.txt: la copia del destino ya no es la que hizo esta operacion; "
                        "se deja en el origen"}));
  EXPECT_EQ(job.sink->finished(), std::vector<bool>{false});
  EXPECT_EQ(read_text(t / "src/Top/uno.txt"), "1");
  EXPECT_EQ(read_text(t / "src/Top/sub/tres.txt"), "3");
  EXPECT_FALSE(stdfs::exists(t / "src/Top/dos.txt"));
  EXPECT_EQ(read_text(t / "dest/Top/dos.txt"), "2");
}

}  // namespace
}  // namespace ondaria
