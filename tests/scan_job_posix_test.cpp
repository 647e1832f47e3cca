// The scan job on real trees: lengths as Windows counts them, and its lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "ipc/records.hpp"
#include "support/run_job.hpp"
#include "support/temp_dir.hpp"
#include "text/unicode_text.hpp"

namespace ondaria {
namespace {

namespace fsys = std::filesystem;
using testing_support::RecordingApp;
using testing_support::run_job;
using testing_support::TempDir;
using testing_support::write_text;

// A name of exactly `units` UTF-16 units: `piece` repeated, "x" making up the rest.
std::string repeated(const std::string& piece, std::size_t units) {
  // The division gives the count of whole pieces and the remainder the filler: a two-unit piece
  // asked for 5 units goes in twice, then one "x". An empty piece would divide by zero.
  const std::size_t each = count_utf16_units(piece);
  std::string out;
  for (std::size_t i = 0; i < units / each; ++i) out += piece;
  out.append(units % each, 'x');
  return out;
}

// Sorting makes the result independent of the order in which the walk met the paths. It compares
// text, so "(248" comes before "(260" whatever the names are.
std::vector<std::string> lines_starting(const RecordingApp& job, std::string_view start) {
  std::vector<std::string> found;
  for (const auto& line : job.sink->logs())
    if (line.starts_with(start)) found.push_back(line);
  std::ranges::sort(found);
  return found;
}

TEST(ScanJob, MeasuresEveryPathAsWindowsCountsItAndProposesAFolder) {
  TempDir t;
  const std::string source = t / "S";
  // A folder between, so that no one name passes what Linux holds in one (255 bytes).
  const std::string mid = source + "/" + std::string(120, 'm');
  // Paths below are built backwards from a target total: a name of N - base units under mid gives
  // a path of exactly N, however long the temporary folder's own path is.
  const std::size_t base = count_utf16_units(mid) + 1;  // the folder and a separator
  // The subtractions below are unsigned, so a temporary folder with a very long path would wrap
  // them into huge sizes; this stops the test first.
  ASSERT_LT(base + 10, 240u);
  // Non-ASCII names: "ñ" is two bytes and one unit, the folder sign four bytes and two units.
  const std::string fits = mid + "/" + repeated("\xC3\xB1", 259 - base);               // 259: fits
  const std::string file_over = mid + "/" + repeated("\xF0\x9F\x93\x81", 260 - base);  // 260: too long
  // The last "é" adds one unit but two bytes, so the path has 248 units and 249 or more bytes: a
  // count in bytes would report another number.
  const std::string folder_over = mid + "/" + repeated("e", 247 - base) + "\xC3\xA9";    // 248: too long
  const std::string folder_fits = mid + "/" + repeated("\xC3\xA9", 247 - base);          // 247: fits
  write_text(fits, "1");
  write_text(file_over, "2");
  // The folder itself counts as too long, while the file in it, at 248 + 2 = 250 units, is under
  // the 260 at which a file does. The two limits are thus told apart within one branch.
  write_text(folder_over + "/x", "3");  // 250: a file fits there
  fsys::create_directories(folder_fits);
  auto job = run_job(OperationRequest{"scan", {source}, ""});
  EXPECT_EQ(job.sink->finished(), std::vector<bool>{true}) << testing::PrintToString(job.sink->logs());
  EXPECT_EQ(lines_starting(job, "Ruta larga "), (std::vector<std::string>{
                                                    "Ruta larga (248 caracteres): " + folder_over,
                                                    "Ruta larga (260 caracteres): " + file_over,
                                                }));
  const auto logs = job.sink->logs();
  ASSERT_GE(logs.size(), 3u);
  // The six are mid, the two files in it, the two long-named folders and x; the source itself is
  // not counted.
  EXPECT_EQ(logs[logs.size() - 3],
            "Rutas demasiado largas para Windows: 2 de 6 archivos y carpetas (la mas larga: 260 caracteres).");
  // Both long paths lie under mid as well, but among folders covering equally many the one nearest
  // the root is proposed, here the source.
  EXPECT_EQ(logs[logs.size() - 2], "Sugerencia: un acceso corto a " + source + " deja dentro del limite 2 de ellas.");
  EXPECT_EQ(logs.back(), "Operacion completada. Exitos: 1, Errores: 0.");
  // The payload lists the longest path first, the reverse of the sorted log lines above. The three
  // zeros are files, bytes and verified, which a scan leaves at nothing.
  Json expected = to_json(
      FinishedPayload{true, 0, 0, 0, {}, ScanSummary{2, 260, source, 2, {{260, file_over}, {248, folder_over}}}});
  EXPECT_EQ(job.sink->events().back().payload, to_compact_text(expected));
  // Nothing written, nothing removed.
  EXPECT_TRUE(fsys::exists(fits) && fsys::exists(file_over) && fsys::exists(folder_fits));
}

TEST(ScanJob, NothingTooLongHasNoSuggestion) {
  TempDir t;
  write_text(t / "S/a.txt", "a");
  auto job = run_job(OperationRequest{"scan", {t / "S"}, " "});
  const auto logs = job.sink->logs();
  ASSERT_GE(logs.size(), 2u);
  // The longest length is reported even when it is within the limit, so it has to be computed from
  // the temporary path.
  const std::string longest = std::to_string(count_utf16_units(t / "S/a.txt"));
  EXPECT_EQ(logs[logs.size() - 2],
            "Rutas demasiado largas para Windows: 0 de 1 archivos y carpetas (la mas larga: " + longest +
                " caracteres).");
  // Written out as text to pin what the page receives: the order of the fields, and a null
  // suggestion instead of an empty string.
  EXPECT_EQ(job.sink->events().back().payload,
            R"({"success":true,"files":0,"bytes":0,"verified":0,"failed":[],"scan":{"count":0,"longest":)" + longest +
                R"(,"suggested":null,"covered":0,"longest_paths":[]}})");
}

TEST(ScanJob, ShowsTheFirstThousandAndCountsTheRest) {
  TempDir t;
  const std::string source = t / "S";
  const std::size_t base = count_utf16_units(source) + 1;
  const std::string mid = source + "/" + std::string(100, 'm');
  // Each path comes to 270 units: base, 100 for the "m" folder, 1 separator, the stem and 5
  // digits. Numbering from 10000 keeps the digits at five up to 11001, so all 1002 files are
  // equally long and past the limit.
  const std::string stem = std::string(270 - base - 101 - 5, 'n');
  for (int i = 0; i < 1002; ++i) write_text(mid + "/" + stem + std::to_string(10000 + i), "");
  auto job = run_job(OperationRequest{"scan", {source}, ""});
  // The cap applies to the lines shown, not to the counting: 1002 - 1000 gives the "2 more" line,
  // and the suggestion still covers all 1002.
  EXPECT_EQ(lines_starting(job, "Ruta larga ").size(), 1000u);
  const auto logs = job.sink->logs();
  EXPECT_NE(std::ranges::find(logs, "... y 2 rutas largas mas"), logs.end());
  EXPECT_NE(std::ranges::find(logs, "Sugerencia: un acceso corto a " + source + " deja dentro del limite 1002 de ellas."),
            logs.end());
}

// A scan takes folders as sources; a file gets its own error line and makes the whole job finish
// as failed.
TEST(ScanJob, AFileSourceIsRefused) {
  TempDir t;
  write_text(t / "f.txt", "f");
  auto job = run_job(OperationRequest{"scan", {t / "f.txt"}, ""});
  const auto logs = job.sink->logs();
  EXPECT_NE(std::ranges::find(logs, "Error procesando f.txt: solo se analizan carpetas"), logs.end());
  EXPECT_EQ(job.sink->finished(), std::vector<bool>{false});
}

}  // namespace
}  // namespace ondaria
