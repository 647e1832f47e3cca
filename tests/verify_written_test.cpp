// Jobs asked to verify: every file written is read back before it takes its
// name, the bar covers both passes, and a file that reads back otherwise
// (made so through the seam before the reading back) fails alone: its
// temporary goes, and under move its source stays.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "ipc/records.hpp"
#include "ops/job_seams.hpp"
#include "support/everything_under.hpp"
#include "support/run_job.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_fixture.hpp"

namespace ondaria {
namespace {

using testing_support::everything_under;
using testing_support::read_text;
using testing_support::RecordingApp;
using testing_support::run_job;
using testing_support::TempDir;
using testing_support::write_text;
using Lines = std::vector<std::string>;
namespace stdfs = std::filesystem;

nlohmann::json finished_payload(const RecordingApp& job) {
  for (const auto& e : job.sink->events())
    if (e.name == "operation://finished") return nlohmann::json::parse(e.payload);
  return nullptr;
}

nlohmann::json last_progress(const RecordingApp& job) {
  nlohmann::json last;
  for (const auto& e : job.sink->events())
    if (e.name == "operation://progress") last = nlohmann::json::parse(e.payload);
  return last;
}

std::size_t count_texts(const RecordingApp& job, const std::string& text) {
  const Lines texts = job.sink->progress_texts();
  return static_cast<std::size_t>(std::ranges::count(texts, text));
}

// Writes one byte over the written file's first: what a failing disk or a
// bad cable would leave.
JobSeams corrupting(const std::string& only) {
  JobSeams seams;
  seams.before_read_back = [only](fs::File& written, const std::string& shown) {
    if (!shown.ends_with(only)) return;
    const std::byte wrong{'#'};
    ASSERT_TRUE(written.seek(0));
    ASSERT_TRUE(written.write(std::span(&wrong, 1)));
  };
  return seams;
}

OperationRequest verifying(const std::string& operation, const Lines& sources, const std::string& destination) {
  return OperationRequest{operation, sources, destination, OnExisting::replace, true};
}

TEST(VerifyWritten, EachFileIsReadBackAndTheBarCoversBothPasses) {
  TempDir t;
  const std::string big(3 * 1048576 + 5, 'b');
  write_text(t / "src/F/grande.bin", big);
  write_text(t / "src/F/sub/poco.txt", "poco");
  write_text(t / "src/F/vacio.txt", "");
  write_text(t / "archivo.zip", testing_zip::make_zip({{.name = "dentro/e.txt", .data = "entrada"},
                                                       {.name = "d.bin", .data = std::string(2048, 'd'),
                                                        .method = testing_zip::kDeflate}}));
  struct Case {
    std::string name;
    OperationRequest request;
    std::uint64_t files;
    Lines verifying;  // progress texts of the reading back, one each at least
  };
  const Case cases[] = {
      {"copy", verifying("copy", {t / "src/F"}, t / "c"), 3,
       {"Verificando: grande.bin", "Verificando: poco.txt", "Verificando: vacio.txt"}},
      {"move", verifying("move", {t / "src/F"}, t / "m"), 3,
       {"Verificando: grande.bin", "Verificando: poco.txt"}},
      {"extract", verifying("extract", {t / "archivo.zip"}, t / "x"), 2,
       {"Verificando: dentro\\e.txt", "Verificando: d.bin"}},
  };
  for (const auto& c : cases) {
    auto job = run_job(c.request);
    EXPECT_EQ(job.sink->logs().back(), "Operacion completada. Exitos: 1, Errores: 0.") << c.name;
    EXPECT_EQ(job.sink->finished(), std::vector<bool>{true}) << c.name;
    for (const auto& text : c.verifying) EXPECT_GE(count_texts(job, text), 1u) << c.name << ": " << text;
    const auto end = last_progress(job);
    EXPECT_EQ(end["text"], "Completado") << c.name;
    EXPECT_EQ(end["percent"], 100.0) << c.name;
    // The total is both passes; what was written, once.
    EXPECT_EQ(end["total_bytes"], end["processed_bytes"]) << c.name;
    const auto finished = finished_payload(job);
    EXPECT_EQ(finished["files"], c.files) << c.name;
    EXPECT_EQ(finished["verified"], c.files) << c.name;
    EXPECT_EQ(finished["bytes"].get<std::uint64_t>() * 2, end["total_bytes"].get<std::uint64_t>()) << c.name;
  }
  EXPECT_EQ(read_text(t / "c/F/grande.bin"), big);
  EXPECT_EQ(read_text(t / "m/F/sub/poco.txt"), "poco");
  EXPECT_FALSE(stdfs::exists(t / "src/F"));
  EXPECT_EQ(read_text(t / "x/archivo/dentro/e.txt"), "entrada");
  EXPECT_EQ(read_text(t / "x/archivo/d.bin"), std::string(2048, 'd'));
}

TEST(VerifyWritten, WithoutTheMemberNothingIsReadBack) {
  TempDir t;
  write_text(t / "a.txt", "a");
  auto job = run_job("copy", {t / "a.txt"}, t / "dest");
  EXPECT_EQ(count_texts(job, "Verificando: a.txt"), 0u);
  const auto finished = finished_payload(job);
  EXPECT_EQ(finished["verified"], 0);
  EXPECT_EQ(last_progress(job)["total_bytes"], 1);
}

TEST(VerifyWritten, AFileThatReadsBackOtherwiseFailsAloneAndItsSourceStays) {
  struct Case {
    std::string name;
    std::string operation;
    bool source_stays;  // of the good file beside it
  };
  const Case cases[] = {{"copy", "copy", true}, {"move", "move", false}};
  for (const auto& c : cases) {
    TempDir t;
    write_text(t / "src/F/malo.bin", "contenido original");
    write_text(t / "src/F/bueno.bin", "otro contenido");
    write_text(t / "src/suelto.bin", "suelto");
    auto job = run_job(verifying(c.operation, {t / "src/F", t / "src/suelto.bin"}, t / "dest"), corrupting("malo.bin"));
    const Lines errors = testing_support::error_lines(job);
    ASSERT_EQ(errors.size(), 1u) << c.name;
    EXPECT_TRUE(errors[0].starts_with("Error procesando F: ")) << errors[0];
    EXPECT_NE(errors[0].find("la verificacion no coincide: "), std::string::npos) << errors[0];
    EXPECT_TRUE(errors[0].ends_with("malo.bin")) << errors[0];
    EXPECT_EQ(job.sink->logs().back(), "Operacion completada. Exitos: 1, Errores: 1.") << c.name;
    EXPECT_EQ(job.sink->finished(), std::vector<bool>{false}) << c.name;
    // Nothing of it in the destination, not even its temporary.
    EXPECT_EQ(everything_under(t / "dest"), (Lines{"F", "F/bueno.bin", "suelto.bin"})) << c.name;
    EXPECT_EQ(read_text(t / "src/F/malo.bin"), "contenido original") << c.name;
    EXPECT_EQ(stdfs::exists(t / "src/F/bueno.bin"), c.source_stays) << c.name;
    EXPECT_EQ(stdfs::exists(t / "src/suelto.bin"), c.source_stays) << c.name;
    EXPECT_EQ(finished_payload(job)["verified"], 2) << c.name;
  }
}

// Large files have their source hashed on a thread of its own: a mismatch
// is told there as well, and so is a file read back whole.
TEST(VerifyWritten, LargeFilesAreCheckedWhole) {
  TempDir t;
  const std::string big(20 * 1048576 + 3, 'g');
  write_text(t / "src/malo.bin", big);
  write_text(t / "src/bueno.bin", big);
  auto job = run_job(verifying("move", {t / "src/malo.bin", t / "src/bueno.bin"}, t / "dest"), corrupting("malo.bin"));
  const Lines errors = testing_support::error_lines(job);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].starts_with("Error procesando malo.bin: la verificacion no coincide: ")) << errors[0];
  EXPECT_EQ(everything_under(t / "dest"), (Lines{"bueno.bin"}));
  EXPECT_EQ(read_text(t / "src/malo.bin"), big);
  EXPECT_FALSE(stdfs::exists(t / "src/bueno.bin"));
  EXPECT_EQ(read_text(t / "dest/bueno.bin"), big);
  EXPECT_EQ(finished_payload(job)["verified"], 1);
}

TEST(VerifyWritten, AnEntryThatReadsBackOtherwiseFailsAlone) {
  TempDir t;
  write_text(t / "a.zip", testing_zip::make_zip({{.name = "malo.txt", .data = "entrada mala"},
                                                 {.name = "bueno.txt", .data = "entrada buena"}}));
  auto job = run_job(verifying("extract", {t / "a.zip"}, t / "dest"), corrupting("malo.txt"));
  const Lines errors = testing_support::error_lines(job);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("la verificacion no coincide: malo.txt"), std::string::npos) << errors[0];
  EXPECT_EQ(everything_under(t / "dest"), (Lines{"a", "a/bueno.txt"}));
  EXPECT_EQ(job.sink->finished(), std::vector<bool>{false});
}

}  // namespace
}  // namespace ondaria
