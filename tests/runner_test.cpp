// Whole jobs on real temporary trees: the exact events and what lands on disk.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

#include "ops/operation_steps.hpp"
#include "paths/long_path.hpp"
#include "platform/error.hpp"
#include "support/run_job.hpp"
#include "support/system_codes.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_fixture.hpp"

namespace ondaria {
namespace {

using testing_support::error_lines;
using testing_support::read_text;
using testing_support::run_job;
using testing_support::TempDir;
using testing_support::write_text;
using Lines = std::vector<std::string>;
namespace stdfs = std::filesystem;

// Each case builds a small tree in a temporary folder, runs a whole job through run_job, and
// compares what the job's sink recorded with literal Spanish messages before looking at the disk.
// The transcript joins log, progress and finished events in the order they were sent, so a message
// that moves, repeats or changes its wording fails a case. The last case calls measure_source
// directly instead of running a job.
const std::string kMeasureLog = "log: Calculando tamano total...";
const std::string kMeasureProgress = "progress: Calculando tamano total...";

// For jobs that end after measuring has begun but before the total size is logged. A job refused
// earlier has no measuring lines, so its transcript is written out by hand.
Lines fatal_transcript(const std::string& message) {
  return {kMeasureLog, kMeasureProgress, "log: Error fatal: " + message, "finished: false"};
}

TEST(Runner, CopiesAFolderAndAFileWithTheExactEvents) {
  TempDir t;
  write_text(t / "src/Fotos/a.jpg", "abc");
  write_text(t / "src/nota.txt", "hello");
  auto job = run_job("copy", {t / "src/Fotos", t / "src/nota.txt"}, t / "dest");

  EXPECT_EQ(job.sink->transcript(), (Lines{kMeasureLog, kMeasureProgress, "log: Tamano total a procesar: 0.00 MB",
                                           "progress: a.jpg", "progress: a.jpg", "log: Procesado: a.jpg",
                                           "progress: nota.txt", "progress: nota.txt", "log: Procesado: nota.txt",
                                           "progress: Completado", "log: Operacion completada. Exitos: 2, Errores: 0.",
                                           "finished: true"}));
  EXPECT_EQ(job.sink->progress_percents(), (std::vector<double>{0, 0, 37.5, 37.5, 100, 100}));
  // Files done of the files the size pass found, for the time left: none counted while measuring.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> files;
  for (const auto& e : job.sink->events()) {
    if (e.name != "operation://progress") continue;
    const auto j = nlohmann::json::parse(e.payload);
    files.emplace_back(j.at("files_done").get<std::uint64_t>(), j.at("total_files").get<std::uint64_t>());
  }
  EXPECT_EQ(files, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{0, 0}, {0, 2}, {0, 2}, {1, 2}, {1, 2}, {2, 2}}));
  EXPECT_EQ(read_text(t / "dest/Fotos/a.jpg"), "abc");
  EXPECT_EQ(read_text(t / "dest/nota.txt"), "hello");
  EXPECT_EQ(read_text(t / "src/nota.txt"), "hello");  // copy leaves the source
}

TEST(Runner, FatalEndsWriteNothing) {
  TempDir t;
  write_text(t / "empty.txt", "");
  stdfs::create_directories(t / "empty_folder/inner");
  write_text(t / "real.txt", "x");

  struct Case {
    std::string operation;
    std::vector<std::string> sources;
    Lines expected;
  };
  const Case cases[] = {
      {"copy", {t / "empty.txt", t / "empty_folder"},
       fatal_transcript("No se encontraron datos validos para procesar.")},
      {"copy", {t / "real.txt", t / "missing", t / "real.txt"},  // ENOENT and ERROR_FILE_NOT_FOUND alike
       {kMeasureLog, kMeasureProgress, "log: Error: no se pudo leer " + display_path(t / "missing"),
        "log: Error fatal: " + os_error(2).text, "finished: false"}},
      {"rename", {t / "real.txt"}, {"log: Error fatal: Operacion no soportada: rename", "finished: false"}},
      {"copy", {}, fatal_transcript("No se encontraron datos validos para procesar.")},
  };
  for (const auto& c : cases) {
    auto job = run_job(c.operation, c.sources, t / "dest");
    EXPECT_EQ(job.sink->transcript(), c.expected) << c.operation << " " << c.sources.size();
    EXPECT_FALSE(stdfs::exists(t / "dest"));
  }
}

TEST(Runner, OneGoodAndOneFailingSourceCountOneEach) {
  TempDir t;
  write_text(t / "src/good.txt", "1");
  write_text(t / "src/bad.txt", "2");
  stdfs::create_directories(t / "dest/bad.txt");  // a folder where the file must go
  auto job = run_job("copy", {t / "src/good.txt", t / "src/bad.txt"}, t / "dest");

  const Lines logs = job.sink->logs();
  // Without two lines, the unsigned size() - 2 below would wrap round and index far out of range.
  ASSERT_GE(logs.size(), 2u);
  EXPECT_EQ(logs[logs.size() - 2],
            "Error procesando bad.txt: " + os_error(testing_support::folder_opened_as_file_code()).text);
  EXPECT_EQ(logs.back(), "Operacion completada. Exitos: 1, Errores: 1.");
  // One failed source is enough to make the finished event false, even though the other was
  // copied.
  EXPECT_EQ(job.sink->finished(), std::vector<bool>{false});
  EXPECT_EQ(read_text(t / "dest/good.txt"), "1");
}

// One file or subfolder that fails on its own is said with its path; every
// other entry of the folder is still done, and under move only what failed
// (and the folders holding it) stays in the source.
TEST(Runner, OneFailingEntryDoesNotStopTheRestOfItsFolder) {
  struct Case {
    const char* label;
    const char* operation;
    std::string in_the_way;  // a folder or file planted in the destination
    bool in_the_way_is_folder;
    std::string failing_prefix;  // how the failure line starts
    Lines source_left;           // under src/, after the job
  };
  const std::string folder_as_file = os_error(testing_support::folder_opened_as_file_code()).text;
  const Case cases[] = {
      {"a folder where a file goes, copy", "copy", "Informe/tipo.txt", true,
       "Error procesando Informe: tipo.txt: " + folder_as_file,
       {"Informe/", "Informe/a.txt", "Informe/c.txt", "Informe/sub/", "Informe/sub/d.txt", "Informe/tipo.txt",
        "otro.txt"}},
      {"a folder where a file goes, move", "move", "Informe/tipo.txt", true,
       "Error procesando Informe: tipo.txt: " + folder_as_file, {"Informe/", "Informe/tipo.txt"}},
      {"a file where a subfolder goes, move", "move", "Informe/sub", false, "Error procesando Informe: sub: ",
       {"Informe/", "Informe/sub/", "Informe/sub/d.txt"}},
  };
  for (const auto& c : cases) {
    TempDir t;
    write_text(t / "src/Informe/a.txt", "new a");
    write_text(t / "src/Informe/tipo.txt", "tipo");
    write_text(t / "src/Informe/c.txt", "c");
    write_text(t / "src/Informe/sub/d.txt", "d");
    write_text(t / "src/otro.txt", "otro");
    write_text(t / "dest/Informe/a.txt", "old a");
    if (c.in_the_way_is_folder)
      stdfs::create_directories(t / ("dest/" + c.in_the_way));
    else
      write_text(t / ("dest/" + c.in_the_way), "in the way");
    auto job = run_job(c.operation, {t / "src/Informe", t / "src/otro.txt"}, t / "dest");

    const Lines errors = error_lines(job);
    ASSERT_EQ(errors.size(), 1u) << c.label;
    EXPECT_TRUE(errors[0].starts_with(c.failing_prefix)) << c.label << ": " << errors[0];
    EXPECT_EQ(job.sink->logs().back(), "Operacion completada. Exitos: 1, Errores: 1.") << c.label;
    EXPECT_EQ(job.sink->finished(), std::vector<bool>{false}) << c.label;
    // Everything else of the folder is there, the old a.txt replaced.
    EXPECT_EQ(read_text(t / "dest/Informe/a.txt"), "new a") << c.label;
    EXPECT_EQ(read_text(t / "dest/Informe/c.txt"), "c") << c.label;
    EXPECT_EQ(read_text(t / "dest/otro.txt"), "otro") << c.label;
    if (c.in_the_way != "Informe/sub") EXPECT_EQ(read_text(t / "dest/Informe/sub/d.txt"), "d") << c.label;
    if (c.in_the_way != "Informe/tipo.txt") EXPECT_EQ(read_text(t / "dest/Informe/tipo.txt"), "tipo") << c.label;
    EXPECT_EQ(testing_zip::list_tree(t / "src"), c.source_left) << c.label;
  }
}

TEST(Runner, SameFinalNamesOverwriteAndExistingTargetsAreWrittenInto) {
  TempDir t;
  write_text(t / "a/x.txt", "first");
  write_text(t / "b/x.txt", "second");
  write_text(t / "c/Fotos/new.jpg", "new");
  write_text(t / "c/Fotos/same.jpg", "fresh");
  write_text(t / "dest/Fotos/only_here.jpg", "kept");
  write_text(t / "dest/Fotos/same.jpg", "old content that is longer");
  // Both x.txt sources land on dest/x.txt. They are handled in list order, so the later one wins,
  // and each still counts as a success: two files and a folder make 3.
  auto job = run_job("copy", {t / "a/x.txt", t / "b/x.txt", t / "c/Fotos"}, t / "dest");

  EXPECT_EQ(job.sink->logs().back(), "Operacion completada. Exitos: 3, Errores: 0.");
  EXPECT_EQ(read_text(t / "dest/x.txt"), "second");
  // The new text is shorter than the old, so a target opened without truncation would keep the old
  // tail and fail here.
  EXPECT_EQ(read_text(t / "dest/Fotos/same.jpg"), "fresh");
  EXPECT_EQ(read_text(t / "dest/Fotos/new.jpg"), "new");
  // An existing folder is merged into, not replaced.
  EXPECT_EQ(read_text(t / "dest/Fotos/only_here.jpg"), "kept");
}

TEST(Runner, ChunksAndZeroLengthFiles) {
  TempDir t;
  write_text(t / "src/empty.txt", "");
  // 5,000,000 / 1,048,576 is about 4.77 MB: four full chunks and a last one of 805,696 bytes.
  write_text(t / "src/big.bin", std::string(5'000'000, 'z'));
  auto job = run_job("copy", {t / "src/empty.txt", t / "src/big.bin"}, t / "dest");

  // Five chunks of at most 1 MiB: one event before the file, one after each chunk.
  EXPECT_EQ(job.sink->transcript(),
            (Lines{kMeasureLog, kMeasureProgress, "log: Tamano total a procesar: 4.77 MB", "progress: empty.txt",
                   "log: Procesado: empty.txt", "progress: big.bin", "progress: big.bin", "progress: big.bin",
                   "progress: big.bin", "progress: big.bin", "progress: big.bin", "log: Procesado: big.bin",
                   "progress: Completado",
                   "log: Operacion completada. Exitos: 2, Errores: 0.", "finished: true"}));
  const auto percents = job.sink->progress_percents();
  // Index 3 follows the measuring event, the one for empty.txt and the one before big.bin. The
  // expected value is about 20.97.
  EXPECT_DOUBLE_EQ(percents[3], 1048576.0 / 5'000'000 * 100);  // after the first chunk
  EXPECT_EQ(percents.back(), 100);
  EXPECT_EQ(stdfs::file_size(t / "dest/big.bin"), 5'000'000u);
  EXPECT_EQ(stdfs::file_size(t / "dest/empty.txt"), 0u);
}

TEST(Runner, MoveIsCopyThenDelete) {
  TempDir t;
  write_text(t / "src/Fotos/sub/a.jpg", "a");
  stdfs::create_directories(t / "src/Fotos/empty");
  write_text(t / "src/nota.txt", "n");
  auto job = run_job("move", {t / "src/Fotos", t / "src/nota.txt"}, t / "dest");

  EXPECT_EQ(job.sink->logs().back(), "Operacion completada. Exitos: 2, Errores: 0.");
  EXPECT_EQ(read_text(t / "dest/Fotos/sub/a.jpg"), "a");
  // An empty folder adds nothing to the total size but must still be recreated.
  EXPECT_TRUE(stdfs::is_directory(t / "dest/Fotos/empty"));
  EXPECT_EQ(read_text(t / "dest/nota.txt"), "n");
  // The whole source tree must be gone, its empty subfolder included.
  EXPECT_FALSE(stdfs::exists(t / "src/Fotos"));
  EXPECT_FALSE(stdfs::exists(t / "src/nota.txt"));
}

// "F/." is the folder F: moved whole and then removed, not reported as an
// invalid name once its content is gone.
TEST(Runner, AFolderNamedWithFinalDotsIsThatFolder) {
  for (const char* spelling : {"/.", "/./", "/./."}) {
    for (const char* operation : {"move", "copy"}) {
      TempDir t;
      write_text(t / "src/F/a.txt", "a");
      write_text(t / "src/F/sub/b.txt", "b");
      auto job = run_job(operation, {t / "src/F" + spelling}, t / "dest");
      const std::string label = std::string(operation) + " F" + spelling;
      EXPECT_EQ(job.sink->logs().back(), "Operacion completada. Exitos: 1, Errores: 0.") << label;
      EXPECT_EQ(job.sink->finished(), std::vector<bool>{true}) << label;
      EXPECT_EQ(read_text(t / "dest/F/a.txt"), "a") << label;
      EXPECT_EQ(read_text(t / "dest/F/sub/b.txt"), "b") << label;
      EXPECT_EQ(stdfs::exists(t / "src/F"), std::string(operation) == "copy") << label;
    }
  }
}

TEST(Runner, RefusesSourcesThatWouldBeWrittenIntoThemselves) {
  TempDir t;
  write_text(t / "src/Fotos/a.jpg", "photo");
  write_text(t / "src/nota.txt", "note");
  struct Case {
    std::string operation;
    std::string source;
    std::string destination;
    std::string error;
  };
  // A source lands under the destination by its own name. With destination src, Fotos would land
  // on src/Fotos, the source itself; with src/Fotos, it would land one level inside itself. The
  // trailing slash in the last row must not hide that nota.txt meets itself.
  const Case cases[] = {
      {"copy", t / "src/Fotos", t / "src/Fotos/backup", "Error procesando Fotos: el destino esta dentro del origen"},
      {"move", t / "src/Fotos", t / "src/Fotos", "Error procesando Fotos: el destino esta dentro del origen"},
      {"move", t / "src/Fotos", t / "src", "Error procesando Fotos: el destino coincide con el origen"},
      {"copy", t / "src/nota.txt", t / "src/", "Error procesando nota.txt: el destino coincide con el origen"},
  };
  for (const auto& c : cases) {
    auto job = run_job(c.operation, {c.source}, c.destination);
    const Lines logs = job.sink->logs();
    // The four lines are measuring, total size, the refusal and the summary. The refusal is thus
    // an error of that source, not a fatal end.
    ASSERT_EQ(logs.size(), 4u) << c.destination;
    EXPECT_EQ(logs[2], c.error) << c.destination;
    EXPECT_EQ(logs[3], "Operacion completada. Exitos: 0, Errores: 1.");
  }
  // Nothing was written into or taken from the sources.
  EXPECT_EQ(read_text(t / "src/Fotos/a.jpg"), "photo");
  EXPECT_EQ(read_text(t / "src/nota.txt"), "note");
  EXPECT_FALSE(stdfs::exists(t / "src/Fotos/backup/Fotos"));
  EXPECT_FALSE(stdfs::exists(t / "src/Fotos/Fotos"));
  // A sibling whose name merely starts the same is not inside.
  auto sibling = run_job("copy", {t / "src/Fotos"}, t / "src/Fotos2");
  EXPECT_EQ(sibling.sink->logs().back(), "Operacion completada. Exitos: 1, Errores: 0.");
}

// Under replace, a file the job reads is never the one it writes over: an
// archive unpacked beside itself holding an entry of its own name, an entry
// or a file landing on another source of the same job.
TEST(Runner, NothingTheJobReadsIsWrittenOver) {
  struct Case {
    const char* label;
    const char* operation;
    const char* entry;  // what the archive holds beside ok.txt
    Lines sources;      // below the temporary folder
    const char* destination;
    Lines errors;
    const char* summary;
  };
  const Case cases[] = {
      {"an archive holding its own name", "extract", "x.zip", {"d/x/x.zip"}, "d",
       {"Error procesando x.zip: x.zip: el destino coincide con el origen"},
       "Operacion completada. Exitos: 0, Errores: 1."},
      {"an entry onto another source", "extract", "nota.txt", {"d/x/x.zip", "d/x/nota.txt"}, "d",
       {"Error procesando x.zip: nota.txt: el destino es otro origen de esta operacion"},
       "Operacion completada. Exitos: 1, Errores: 1."},
      {"a file onto another source", "copy", "x.zip", {"a/nota.txt", "d/x/nota.txt"}, "d/x",
       {"Error procesando nota.txt: el destino es otro origen de esta operacion",
        "Error procesando nota.txt: el destino coincide con el origen"},
       "Operacion completada. Exitos: 0, Errores: 2."},
  };
  for (const auto& c : cases) {
    TempDir t;
    const std::string archive = testing_zip::make_zip({{.name = c.entry, .data = "entry"}, {.name = "ok.txt", .data = "ok"}});
    write_text(t / "d/x/x.zip", archive);
    write_text(t / "d/x/nota.txt", "the user's note");
    write_text(t / "a/nota.txt", "another note");
    std::vector<std::string> sources;
    for (const auto& source : c.sources) sources.push_back(t / source);
    auto job = run_job(OperationRequest{c.operation, sources, t / c.destination, OnExisting::replace});
    EXPECT_EQ(error_lines(job), c.errors) << c.label;
    EXPECT_EQ(job.sink->logs().back(), c.summary) << c.label;
    EXPECT_TRUE(read_text(t / "d/x/x.zip") == archive) << c.label;
    EXPECT_EQ(read_text(t / "d/x/nota.txt"), "the user's note") << c.label;
    if (std::string(c.operation) == "extract") EXPECT_EQ(read_text(t / "d/x/ok.txt"), "ok") << c.label;
  }
}

TEST(Runner, DestinationIsUsedUntrimmed) {
  TempDir t;
  write_text(t / "a.txt", "x");
  // The trailing space is part of the folder name; trimming it would put the file in a different
  // folder.
  auto job = run_job("copy", {t / "a.txt"}, t / "dest ");
  EXPECT_EQ(job.sink->finished(), std::vector<bool>{true});
  EXPECT_EQ(read_text(t / "dest /a.txt"), "x");
}

TEST(Runner, SizePassSumsFolderTrees) {
  TempDir t;
  write_text(t / "f/a", std::string(10, 'a'));
  write_text(t / "f/s/b", std::string(20, 'b'));
  stdfs::create_directories(t / "f/s/e");
  auto tree = measure_source(t / "f", OperationKind::copy, OemCodePage::cp437);
  auto one = measure_source(t / "f/s/b", OperationKind::move, OemCodePage::cp437);
  ASSERT_TRUE(tree && one);
  EXPECT_EQ(tree->bytes, 30u);
  EXPECT_EQ(tree->files, 2u);  // the empty folder is no file
  EXPECT_EQ(one->bytes, 20u);
  EXPECT_EQ(one->files, 1u);
  EXPECT_FALSE(measure_source(t / "nope", OperationKind::copy, OemCodePage::cp437));
}

}  // namespace
}  // namespace ondaria
