// Trying again what failed: the finished event names the sources that
// failed, as the request gave them, and the same job on those alone with
// on_existing "changed" does only what is missing or differs.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <span>
#include <cstddef>
#include <string>
#include <vector>

#include "ipc/records.hpp"
#include "ops/job_seams.hpp"
#include "support/run_job.hpp"
#include "support/temp_dir.hpp"

namespace ondaria {
namespace {

using testing_support::read_text;
using testing_support::RecordingApp;
using testing_support::run_job;
using testing_support::TempDir;
using testing_support::write_text;
using Lines = std::vector<std::string>;

nlohmann::json finished_payload(const RecordingApp& job) {
  for (const auto& e : job.sink->events())
    if (e.name == "operation://finished") return nlohmann::json::parse(e.payload);
  return nullptr;
}

std::size_t lines_starting(const RecordingApp& job, const std::string& start) {
  const Lines logs = job.sink->logs();
  return static_cast<std::size_t>(std::ranges::count_if(logs, [&](const std::string& l) { return l.starts_with(start); }));
}

TEST(RetryFailed, TheFailedSourcesAreNamedAndTheirRetryDoesOnlyWhatIsLeft) {
  TempDir t;
  write_text(t / "src/a.txt", "a");
  write_text(t / "src/F/bueno.txt", "bueno");
  write_text(t / "src/F/malo.txt", "malo");
  write_text(t / "src/G/otro.txt", "otro");
  // A source as the user gave it, with a trailing separator: named as given.
  const Lines sources{t / "src/a.txt", t / "src/F", t / "src/falta.txt", t / "src/G/"};
  JobSeams seams;
  // One file of F reads back otherwise: F fails, its other file is done.
  seams.before_read_back = [](fs::File& written, const std::string& shown) {
    if (!shown.ends_with("malo.txt")) return;
    const std::byte wrong{'#'};
    ASSERT_TRUE(written.seek(0));
    ASSERT_TRUE(written.write(std::span(&wrong, 1)));
  };
  write_text(t / "src/falta.txt", "se borra antes de su turno");
  JobSeams first_seams = seams;
  // Gone between the size pass and its turn: "el origen no existe".
  first_seams.after_listing = [&](const std::string& folder) {
    if (folder.ends_with("F")) std::filesystem::remove(t / "src/falta.txt");
  };
  auto first = run_job(OperationRequest{"copy", sources, t / "dest", OnExisting::replace, true}, first_seams);
  EXPECT_EQ(first.sink->logs().back(), "Operacion completada. Exitos: 2, Errores: 2.");
  EXPECT_EQ(finished_payload(first)["failed"], (nlohmann::json{t / "src/F", t / "src/falta.txt"}));

  write_text(t / "src/falta.txt", "ya esta");
  const Lines failed = finished_payload(first)["failed"].get<Lines>();
  auto retry = run_job(OperationRequest{"copy", failed, t / "dest", OnExisting::changed, true});
  EXPECT_EQ(retry.sink->logs().back(), "Operacion completada. Exitos: 2, Errores: 0.");
  EXPECT_EQ(retry.sink->finished(), std::vector<bool>{true});
  EXPECT_EQ(finished_payload(retry)["failed"], nlohmann::json::array());
  // What the first job did is kept; only what it left is written.
  EXPECT_EQ(lines_starting(retry, "Omitido (sin cambios): "), 1u);
  EXPECT_EQ(lines_starting(retry, "Procesado: "), 2u);
  EXPECT_EQ(read_text(t / "dest/F/malo.txt"), "malo");
  EXPECT_EQ(read_text(t / "dest/F/bueno.txt"), "bueno");
  EXPECT_EQ(read_text(t / "dest/falta.txt"), "ya esta");
  EXPECT_EQ(finished_payload(retry)["files"], 2);
}

}  // namespace
}  // namespace ondaria
