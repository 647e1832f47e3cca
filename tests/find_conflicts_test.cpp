// The look before a job: which files it would write onto entries already in
// its destination. It reads only.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/find_conflicts.hpp"
#include "ops/find_conflicts.hpp"
#include "platform/target_tree.hpp"
#include "support/run_job.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_fixture.hpp"

namespace ondaria {
namespace {

using testing_support::TempDir;
using testing_support::write_text;
using testing_zip::list_tree;
using Lines = std::vector<std::string>;
namespace stdfs = std::filesystem;

std::string shown(const Lines& parts) { return fs::TargetTree::below_text(parts); }

Lines sorted(Lines lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

TEST(FindConflicts, CountsFilesTheJobWouldWriteOntoExistingEntries) {
  TempDir t;
  write_text(t / "src/Fotos/a.jpg", "new");
  write_text(t / "src/Fotos/nueva.jpg", "new");
  write_text(t / "src/Fotos/sub/b.jpg", "new");
  write_text(t / "src/Fotos/solo_origen/c.jpg", "new");  // its target folder is missing: nothing there
  write_text(t / "src/nota.txt", "new");
  write_text(t / "src/otra/nota.txt", "new");  // a second source onto the same target counts once
  write_text(t / "src/fresco.txt", "new");
  {
    std::ofstream(t / "src/datos.zip", std::ios::binary)
        << testing_zip::make_zip({{"x.txt", "1"}, {"d/", ""}, {"d/y.txt", "2"}, {"z.txt", "3"}, {"../fuera.txt", "4"}});
  }
  write_text(t / "dest/Fotos/a.jpg", "old");
  stdfs::create_directories(t / "dest/Fotos/sub/b.jpg");  // a folder where a file goes is in the way too
  write_text(t / "dest/nota.txt", "old");
  write_text(t / "dest/datos/d/y.txt", "old");
  write_text(t / "dest/datos/x.txt", "old");
  write_text(t / "dest/datos.zip", "old");
  write_text(t / "fuera.txt", "old");  // where a refused entry would have gone: it never goes there
  const Lines before = list_tree(t.path());

  struct Case {
    std::string operation;
    Lines sources;
    Lines examples;  // sorted
    std::uint64_t folders = 0;  // of them, folders where a file goes
  };
  const Lines sources = {t / "src/Fotos", t / "src/nota.txt", t / "src/otra/nota.txt", t / "src/fresco.txt",
                         t / "src/datos.zip"};
  const Case cases[] = {
      // An archive is a file like any other under copy and move.
      {"copy", sources,
       sorted({shown({"Fotos", "a.jpg"}), shown({"Fotos", "sub", "b.jpg"}), "datos.zip", "nota.txt"}), 1},
      {"move", sources,
       sorted({shown({"Fotos", "a.jpg"}), shown({"Fotos", "sub", "b.jpg"}), "datos.zip", "nota.txt"}), 1},
      // Under extract its entries land by their names in its output folder.
      {"extract", sources,
       sorted({shown({"Fotos", "a.jpg"}), shown({"Fotos", "sub", "b.jpg"}), shown({"datos", "d", "y.txt"}),
               "nota.txt", shown({"datos", "x.txt"})}),
       1},
      {"copy", {t / "src/fresco.txt", t / "src/Fotos/solo_origen"}, {}},
  };
  for (const auto& c : cases) {
    auto report = find_conflicts(OperationRequest{c.operation, c.sources, t / "dest"});
    ASSERT_TRUE(report) << c.operation << ": " << report.error();
    EXPECT_EQ(report->count, c.examples.size()) << c.operation;
    EXPECT_EQ(sorted(report->examples), c.examples) << c.operation;
    EXPECT_EQ(report->folders, c.folders) << c.operation;
    EXPECT_FALSE(report->capped);
  }
  // Nothing was written, created or removed anywhere.
  EXPECT_EQ(list_tree(t.path()), before);
  EXPECT_FALSE(stdfs::exists(t / "nueva"));
  auto missing_destination = find_conflicts(OperationRequest{"copy", sources, t / "nueva/dest"});
  ASSERT_TRUE(missing_destination);
  EXPECT_EQ(missing_destination->count, 0u);
  EXPECT_FALSE(stdfs::exists(t / "nueva"));
}

TEST(FindConflicts, GivesAtMostFiveExamplesAndStopsCountingPastTheLimit) {
  TempDir t;
  for (int i = 0; i < 12; ++i) {
    write_text(t / ("src/F/f" + std::to_string(i)), "");
    write_text(t / ("dest/F/f" + std::to_string(i)), "");
  }
  const OperationRequest request{"move", {t / "src/F"}, t / "dest"};
  auto report = find_conflicts(request);
  ASSERT_TRUE(report) << report.error();
  EXPECT_EQ(report->count, 12u);
  EXPECT_EQ(report->examples.size(), 5u);
  EXPECT_FALSE(report->capped);
  EXPECT_EQ(conflict_count_text(*report), "12");

  // The same walk with a smaller bound than the command's 100,000 (which
  // would take 200,000 files to show): past it, counting stops and says so.
  auto capped = find_existing_targets(request, 11);
  ASSERT_TRUE(capped) << capped.error().text;
  EXPECT_EQ(capped->count, 11u);
  EXPECT_TRUE(capped->capped);
  EXPECT_EQ(conflict_count_text(*capped), "más de 11");
  auto exact = find_existing_targets(request, 12);
  ASSERT_TRUE(exact);
  EXPECT_EQ(exact->count, 12u);
  EXPECT_FALSE(exact->capped);
}

TEST(FindConflicts, FailsWithTheTextsTheJobWouldEndWith) {
  TempDir t;
  write_text(t / "src/a.txt", "a");
  write_text(t / "src/roto.zip", "not an archive");
  stdfs::create_directories(t / "dest/roto");
  struct Case {
    OperationRequest request;
    std::string error_start;
  };
  const Case cases[] = {
      {{"copy", {}, t / "dest"}, "No hay origenes para procesar."},
      {{"copy", {t / "src/a.txt"}, "  "}, "No se ha definido un destino."},
      {{"Copy", {t / "src/a.txt"}, t / "dest"}, "Operacion no soportada: Copy"},
      {{"copy", {t / "src/falta.txt"}, t / "dest"}, fs::attributes(t / "src/falta.txt").error().text},
      {{"extract", {t / "src/roto.zip"}, t / "dest"}, "roto.zip: "},
  };
  for (const auto& c : cases) {
    auto report = find_conflicts(c.request);
    ASSERT_FALSE(report) << c.error_start;
    EXPECT_TRUE(report.error().starts_with(c.error_start)) << report.error();
  }
}

// What the job refuses is counted like what it replaces: a file where a
// folder goes stops everything that would land below it.
TEST(FindConflicts, AFileWhereAFolderGoesIsOneConflictAndTheJobRefusesIt) {
  struct Case {
    const char* label;
    std::function<void(const TempDir&)> plant;  // sources and the destination's entries
    const char* operation;
    Lines sources;     // below the temporary folder
    Lines examples;    // sorted
  };
  const Case cases[] = {
      {"a file at a source folder's target",
       [](const TempDir& t) {
         write_text(t / "src/Informe/a.txt", "new");
         write_text(t / "src/Informe/b.txt", "new");
         write_text(t / "dest/Informe", "old");
       },
       "copy", {"src/Informe"}, {"Informe"}},
      {"a file at a subfolder's target",
       [](const TempDir& t) {
         write_text(t / "src/F/sub/x.txt", "new");
         write_text(t / "src/F/sub/deeper/y.txt", "new");
         write_text(t / "dest/F/sub", "old");
       },
       "move", {"src/F"}, {shown({"F", "sub"})}},
      {"a file where an empty folder goes",
       [](const TempDir& t) {
         write_text(t / "src/F/x.txt", "new");
         stdfs::create_directories(t / "src/F/vacia");
         write_text(t / "dest/F/vacia", "old");
       },
       "copy", {"src/F"}, {shown({"F", "vacia"})}},
      {"a file where an archive's output folder goes",
       [](const TempDir& t) {
         write_text(t / "src/datos.zip", testing_zip::make_zip({{"x.txt", "1"}, {"d/y.txt", "2"}}));
         write_text(t / "dest/datos", "old");
       },
       "extract", {"src/datos.zip"}, {"datos"}},
      {"a file where an entry's folder goes",
       [](const TempDir& t) {
         write_text(t / "src/datos.zip",
                    testing_zip::make_zip({{"d/y.txt", "2"}, {"d/z.txt", "3"}, {"e/", ""}, {"f/g/h.txt", "4"}}));
         write_text(t / "dest/datos/d", "old");
         write_text(t / "dest/datos/e", "old");
         write_text(t / "dest/datos/f/g", "old");
       },
       "extract", {"src/datos.zip"}, sorted({shown({"datos", "d"}), shown({"datos", "e"}), shown({"datos", "f", "g"})})},
  };
  for (const auto& c : cases) {
    TempDir t;
    c.plant(t);
    std::vector<std::string> sources;
    for (const auto& source : c.sources) sources.push_back(t / source);
    auto report = find_conflicts(OperationRequest{c.operation, sources, t / "dest"});
    ASSERT_TRUE(report) << c.label << ": " << report.error();
    EXPECT_EQ(sorted(report->examples), c.examples) << c.label;
    EXPECT_EQ(report->count, c.examples.size()) << c.label;
    EXPECT_EQ(report->folders, 0u) << c.label;  // what is in the way is a file
    // The job meets the same places and refuses them.
    auto job = testing_support::run_job(c.operation, sources, t / "dest");
    EXPECT_EQ(job.sink->finished(), std::vector<bool>{false}) << c.label;
  }
}

// A source the job refuses to write onto itself adds nothing: the job says why.
TEST(FindConflicts, ASourceThatIsItsOwnTargetIsNoConflict) {
  TempDir t;
  write_text(t / "src/a.txt", "a");
  write_text(t / "src/F/b.txt", "b");
  auto report = find_conflicts(OperationRequest{"copy", {t / "src/a.txt", t / "src/F"}, t / "src"});
  ASSERT_TRUE(report) << report.error();
  EXPECT_EQ(report->count, 0u);
}

// Nor does a target that is the archive being unpacked or another source of
// the job: the job refuses to write onto them whatever is chosen.
TEST(FindConflicts, WhatTheJobReadsIsNoConflict) {
  TempDir t;
  write_text(t / "d/x/x.zip", testing_zip::make_zip({{"x.zip", "entry"}, {"nota.txt", "entry"}, {"otra.txt", "e"}}));
  write_text(t / "d/x/nota.txt", "the user's");
  write_text(t / "d/x/otra.txt", "replaced if asked");
  write_text(t / "a/nota.txt", "another");
  auto extract = find_conflicts(OperationRequest{"extract", {t / "d/x/x.zip", t / "d/x/nota.txt"}, t / "d"});
  ASSERT_TRUE(extract) << extract.error();
  EXPECT_EQ(extract->examples, Lines{shown({"x", "otra.txt"})});
  auto copy = find_conflicts(OperationRequest{"copy", {t / "a/nota.txt", t / "d/x/nota.txt"}, t / "d/x"});
  ASSERT_TRUE(copy) << copy.error();
  EXPECT_EQ(copy->count, 0u);
}

}  // namespace
}  // namespace ondaria
