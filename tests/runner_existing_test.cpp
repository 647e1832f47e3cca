// Whole jobs onto files that are already there: a move never replaces what
// it wrote itself, and "skip" keeps what the destination held.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "ops/find_conflicts.hpp"
#include "platform/target_tree.hpp"
#include "support/run_job.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_fixture.hpp"

namespace ondaria {
namespace {

using testing_support::read_text;
using testing_support::run_job;
using testing_support::TempDir;
using testing_support::write_text;
using Lines = std::vector<std::string>;
namespace stdfs = std::filesystem;

// "a/b" as a failure or a log line names a path below the destination.
std::string shown(const Lines& parts) { return fs::TargetTree::below_text(parts); }

// The content of every file under `root`, sorted: what the user has there.
Lines contents_under(const std::string& root) {
  Lines all;
  for (const auto& entry : stdfs::recursive_directory_iterator(root))
    if (entry.is_regular_file()) all.push_back(read_text(entry.path().string()));
  std::sort(all.begin(), all.end());
  return all;
}

bool has_line(const Lines& logs, const std::string& line) {
  return std::find(logs.begin(), logs.end(), line) != logs.end();
}

// Under move, a later source never replaces a file an earlier one became:
// the later one fails and stays, and no byte the user had is lost. Keeping
// existing files changes none of it: what the job itself put there was not
// there before, so it is no file kept but a source that failed.
TEST(RunnerMoveSafety, ALaterSourceNeverReplacesWhatThisMoveWrote) {
  struct Case {
    std::string name;
    bool same_when_keeping;  // the same outcome under on_existing "skip"
    std::vector<std::pair<std::string, std::string>> files;  // path below the temp folder, content
    Lines sources;
    Lines expected_lines;  // among the logs
    std::string summary;
    std::vector<std::pair<std::string, std::string>> expected;  // where each content is afterwards
  };
  const std::string same_error = "otro origen de esta operacion ya escribio ";
  const Case cases[] = {
      {"two files of one name",
       true,
       {{"src/fotos-2023/portada.jpg", "2023"}, {"src/fotos-2024/portada.jpg", "2024"}},
       {"src/fotos-2023/portada.jpg", "src/fotos-2024/portada.jpg"},
       {"Error procesando portada.jpg: " + same_error + "portada.jpg; se deja en el origen"},
       "Operacion completada. Exitos: 1, Errores: 1.",
       {{"dest/portada.jpg", "2023"}, {"src/fotos-2024/portada.jpg", "2024"}}},
      {"two folders holding one inner path",
       true,
       {{"src/a/album/x.jpg", "a-x"},
        {"src/a/album/dentro/misma.jpg", "a-misma"},
        {"src/b/album/y.jpg", "b-y"},
        {"src/b/album/dentro/misma.jpg", "b-misma"}},
       {"src/a/album", "src/b/album"},
       {"Error procesando album: " + shown({"dentro", "misma.jpg"}) + ": " + same_error +
        shown({"album", "dentro", "misma.jpg"}) + "; se deja en el origen"},
       "Operacion completada. Exitos: 1, Errores: 1.",
       {{"dest/album/x.jpg", "a-x"},
        {"dest/album/y.jpg", "b-y"},  // the rest of the later folder moved
        {"dest/album/dentro/misma.jpg", "a-misma"},
        {"src/b/album/dentro/misma.jpg", "b-misma"}}},
      {"a folder then a file of its name",
       false,
       {{"src/a/informe/parte.txt", "parte"}, {"src/b/informe", "archivo"}},
       {"src/a/informe", "src/b/informe"},
       {},
       "Operacion completada. Exitos: 1, Errores: 1.",
       {{"dest/informe/parte.txt", "parte"}, {"src/b/informe", "archivo"}}},
      {"a file then a folder of its name",
       false,
       {{"src/b/informe", "archivo"}, {"src/a/informe/parte.txt", "parte"}},
       {"src/b/informe", "src/a/informe"},
       {},
       "Operacion completada. Exitos: 1, Errores: 1.",
       {{"dest/informe", "archivo"}, {"src/a/informe/parte.txt", "parte"}}},
  };
  for (const OnExisting rule : {OnExisting::replace, OnExisting::skip})
    for (const auto& c : cases) {
      if (rule == OnExisting::skip && !c.same_when_keeping) continue;
      const std::string name = c.name + (rule == OnExisting::skip ? " (keeping existing files)" : "");
      TempDir t;
      Lines before;
      for (const auto& [path, content] : c.files) {
        write_text(t / path, content);
        before.push_back(content);
      }
      std::sort(before.begin(), before.end());
      Lines sources;
      for (const auto& source : c.sources) sources.push_back(t / source);
      auto job = run_job(OperationRequest{"move", sources, t / "dest", rule});

      const Lines logs = job.sink->logs();
      for (const auto& line : c.expected_lines) EXPECT_TRUE(has_line(logs, line)) << name << ": " << line;
      EXPECT_EQ(logs.back(), c.summary) << name;
      EXPECT_EQ(job.sink->finished(), std::vector<bool>{false}) << name;
      for (const auto& [path, content] : c.expected) EXPECT_EQ(read_text(t / path), content) << name << ": " << path;
      Lines after = contents_under(t / "src");
      const Lines at_dest = contents_under(t / "dest");
      after.insert(after.end(), at_dest.begin(), at_dest.end());
      std::sort(after.begin(), after.end());
      EXPECT_EQ(after, before) << name << ": every byte the user had is somewhere, once";
    }
}

// Copy keeps the plain rule: the later source replaces the earlier one and
// both count, since the sources stay.
TEST(RunnerMoveSafety, CopyStillLetsTheLaterSourceReplace) {
  TempDir t;
  write_text(t / "src/a/album/misma.jpg", "a");
  write_text(t / "src/b/album/misma.jpg", "b");
  auto job = run_job("copy", {t / "src/a/album", t / "src/b/album"}, t / "dest");
  EXPECT_EQ(job.sink->logs().back(), "Operacion completada. Exitos: 2, Errores: 0.");
  EXPECT_EQ(job.sink->finished(), std::vector<bool>{true});
  EXPECT_EQ(read_text(t / "dest/album/misma.jpg"), "b");
}

OperationRequest skipping(const std::string& operation, const Lines& sources, const std::string& destination) {
  return OperationRequest{operation, sources, destination, OnExisting::skip};
}

TEST(RunnerSkip, ExistingFilesStayUntouchedAndAMoveLeavesTheirSources) {
  TempDir t;
  write_text(t / "src/F/nuevo.txt", "new");
  write_text(t / "src/F/viejo.txt", "replacement");
  write_text(t / "src/F/sub/otro.txt", "replacement 2");
  write_text(t / "src/suelto.txt", "loose");
  write_text(t / "dest/F/viejo.txt", "old");
  write_text(t / "dest/F/sub/otro.txt", "old 2");
  for (const std::string operation : {"copy", "move"}) {
    TempDir d;
    stdfs::copy(t / "src", d / "src", stdfs::copy_options::recursive);
    stdfs::copy(t / "dest", d / "dest", stdfs::copy_options::recursive);
    auto job = run_job(skipping(operation, {d / "src/F", d / "src/suelto.txt"}, d / "dest"));

    const Lines logs = job.sink->logs();
    EXPECT_TRUE(has_line(logs, "Omitido (ya existe): " + shown({"F", "viejo.txt"}))) << operation;
    EXPECT_TRUE(has_line(logs, "Omitido (ya existe): " + shown({"F", "sub", "otro.txt"}))) << operation;
    EXPECT_EQ(logs.back(), "Operacion completada. Exitos: 2, Errores: 0.") << operation;
    EXPECT_EQ(job.sink->finished(), std::vector<bool>{true}) << operation;
    EXPECT_EQ(read_text(d / "dest/F/viejo.txt"), "old") << operation;
    EXPECT_EQ(read_text(d / "dest/F/sub/otro.txt"), "old 2") << operation;
    EXPECT_EQ(read_text(d / "dest/F/nuevo.txt"), "new") << operation;
    EXPECT_EQ(read_text(d / "dest/suelto.txt"), "loose") << operation;
    // The kept files' sources stay in both operations; a move takes the rest.
    EXPECT_EQ(read_text(d / "src/F/viejo.txt"), "replacement") << operation;
    EXPECT_EQ(read_text(d / "src/F/sub/otro.txt"), "replacement 2") << operation;
    EXPECT_EQ(stdfs::exists(d / "src/F/nuevo.txt"), operation == "copy") << operation;
    EXPECT_EQ(stdfs::exists(d / "src/suelto.txt"), operation == "copy") << operation;
  }
}

TEST(RunnerSkip, AJobThatKeptEverythingAsAskedSucceeds) {
  TempDir t;
  write_text(t / "src/a.txt", "new");
  write_text(t / "dest/a.txt", "old");
  auto job = run_job(skipping("move", {t / "src/a.txt"}, t / "dest"));
  EXPECT_EQ(job.sink->logs(), (Lines{"Calculando tamano total...", "Tamano total a procesar: 0.00 MB",
                                     "Omitido (ya existe): a.txt", "Operacion completada. Exitos: 0, Errores: 0."}));
  EXPECT_EQ(job.sink->finished(), std::vector<bool>{true});
  EXPECT_EQ(read_text(t / "dest/a.txt"), "old");
  EXPECT_EQ(read_text(t / "src/a.txt"), "new");
  // Without "skip" the same job replaces, as it always did.
  auto replacing = run_job("move", {t / "src/a.txt"}, t / "dest");
  EXPECT_EQ(replacing.sink->logs().back(), "Operacion completada. Exitos: 1, Errores: 0.");
  EXPECT_EQ(read_text(t / "dest/a.txt"), "new");
  EXPECT_FALSE(stdfs::exists(t / "src/a.txt"));
}

TEST(RunnerSkip, ArchiveEntriesAlreadyThereAreKept) {
  TempDir t;
  {
    std::ofstream(t / "datos.zip", std::ios::binary)
        << testing_zip::make_zip({{"a.txt", "from zip"}, {"d/b.txt", "b from zip"}});
  }
  write_text(t / "dest/datos/a.txt", "mine");
  auto job = run_job(skipping("extract", {t / "datos.zip"}, t / "dest"));
  EXPECT_TRUE(has_line(job.sink->logs(), "Omitido (ya existe): " + shown({"datos", "a.txt"})));
  EXPECT_EQ(job.sink->logs().back(), "Operacion completada. Exitos: 1, Errores: 0.");
  EXPECT_EQ(read_text(t / "dest/datos/a.txt"), "mine");
  EXPECT_EQ(read_text(t / "dest/datos/d/b.txt"), "b from zip");
}

// A file kept as asked is done: the bar of a job that did all it was asked
// ends full, and what it really left undone still shows.
TEST(RunnerSkip, FilesKeptAsAskedCountAsDoneForTheBar) {
  struct Case {
    std::string name;
    std::string operation;
    std::vector<std::pair<std::string, std::string>> files;  // path below the temp folder, content
    std::vector<testing_zip::FixtureEntry> archive;          // src/datos.zip when not empty
    Lines sources;
    double final_percent;
    // What the job wrote (the finished event's bytes), and what it kept.
    std::uint64_t written_bytes, kept_bytes, kept_files;
  };
  const std::string big(3000, 'k');
  const std::string small(1000, 'n');
  const Case cases[] = {
      {"copy keeping one file of a folder",
       "copy",
       {{"src/F/nuevo.txt", small}, {"src/F/viejo.txt", big}, {"dest/F/viejo.txt", "old"}},
       {},
       {"src/F"},
       100, 1000, 3000, 1},
      {"move keeping one file of a folder",
       "move",
       {{"src/F/nuevo.txt", small}, {"src/F/viejo.txt", big}, {"dest/F/viejo.txt", "old"}},
       {},
       {"src/F"},
       100, 1000, 3000, 1},
      {"copy keeping every file",
       "copy",
       {{"src/a.txt", big}, {"src/b.txt", small}, {"dest/a.txt", "old"}, {"dest/b.txt", "old"}},
       {},
       {"src/a.txt", "src/b.txt"},
       100, 0, 4000, 2},
      {"extract keeping an entry",
       "extract",
       {{"dest/datos/a.txt", "mine"}},
       {{.name = "a.txt", .data = big}, {.name = "d/b.txt", .data = small}},
       {"src/datos.zip"},
       100, 1000, 3000, 1},
      {"extract keeping an entry beside a refused one",
       "extract",
       {{"dest/datos/a.txt", "mine"}},
       {{.name = "a.txt", .data = big}, {.name = "../fuera.txt", .data = small}},
       {"src/datos.zip"},
       75, 0, 3000, 1},
  };
  for (const auto& c : cases) {
    TempDir t;
    for (const auto& [path, content] : c.files) write_text(t / path, content);
    if (!c.archive.empty()) write_text(t / "src/datos.zip", testing_zip::make_zip(c.archive));
    Lines sources;
    for (const auto& source : c.sources) sources.push_back(t / source);
    auto job = run_job(skipping(c.operation, sources, t / "dest"));
    ASSERT_EQ(job.sink->progress_texts().back(), "Completado") << c.name;
    EXPECT_EQ(job.sink->progress_percents().back(), c.final_percent) << c.name;
    EXPECT_EQ(job.sink->finished(), std::vector<bool>{true}) << c.name;
    // Kept files are told apart, so the page neither calls them copied nor times the job by them.
    nlohmann::json last_progress, finished;
    for (const auto& e : job.sink->events()) {
      if (e.name == "operation://progress") last_progress = nlohmann::json::parse(e.payload);
      if (e.name == "operation://finished") finished = nlohmann::json::parse(e.payload);
    }
    EXPECT_EQ(finished.at("bytes").get<std::uint64_t>(), c.written_bytes) << c.name;
    EXPECT_EQ(last_progress.at("kept_bytes").get<std::uint64_t>(), c.kept_bytes) << c.name;
    EXPECT_EQ(last_progress.at("kept_files").get<std::uint64_t>(), c.kept_files) << c.name;
  }
}

// The question is asked before the job; the job decides when it writes.
TEST(RunnerSkip, WhatChangedSinceTheQuestionIsTreatedByTheRule) {
  TempDir t;
  write_text(t / "src/aparece.txt", "new 1");
  write_text(t / "src/desaparece.txt", "new 2");
  write_text(t / "dest/desaparece.txt", "old 2");
  const OperationRequest request = skipping("copy", {t / "src/aparece.txt", t / "src/desaparece.txt"}, t / "dest");
  auto asked = find_existing_targets(request);
  ASSERT_TRUE(asked) << asked.error().text;
  EXPECT_EQ(asked->examples, Lines{"desaparece.txt"});
  write_text(t / "dest/aparece.txt", "appeared");
  stdfs::remove(t / "dest/desaparece.txt");

  auto job = run_job(request);
  EXPECT_EQ(job.sink->logs(),
            (Lines{"Calculando tamano total...", "Tamano total a procesar: 0.00 MB", "Omitido (ya existe): aparece.txt",
                   "Procesado: desaparece.txt", "Operacion completada. Exitos: 1, Errores: 0."}));
  EXPECT_EQ(read_text(t / "dest/aparece.txt"), "appeared");
  EXPECT_EQ(read_text(t / "dest/desaparece.txt"), "new 2");
}

}  // namespace
}  // namespace ondaria
