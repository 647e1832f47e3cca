// Runner cases whose outcome rests on how Windows treats extended-length names.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "ipc/records.hpp"
#include "platform/error.hpp"
#include "support/run_job.hpp"
#include "support/temp_dir.hpp"

namespace ondaria {
namespace {

using testing_support::read_text;
using testing_support::run_job;
using testing_support::TempDir;
using testing_support::write_text;

// In the long form ".." reaches the system as written, and the system refuses
// it as a name: the destination cannot be made and the job ends before any source.
TEST(RunnerWin32, DestinationSpelledWithDotDotIsRefusedByTheSystem) {
  TempDir t;
  write_text(t / "src/Fotos/a.jpg", "photo");
  auto job = run_job("copy", {t / "src/Fotos"}, t / "src/Fotos/../../src/Fotos/x/..");
  EXPECT_EQ(job.sink->transcript(),
            (std::vector<std::string>{"log: Calculando tamano total...", "progress: Calculando tamano total...",
                                      "log: Error fatal: " + os_error(ERROR_INVALID_NAME).text, "finished: false"}));
  EXPECT_EQ(read_text(t / "src/Fotos/a.jpg"), "photo");
  EXPECT_FALSE(std::filesystem::exists(t / "src/Fotos/Fotos"));
}

// Two names that reach one file: letter case. Under move the later source
// meets the file the earlier one became, under another spelling of its name,
// and is refused by that file's identity; both pictures are still there.
TEST(RunnerWin32, AMoveKnowsWhatItWroteWhateverTheLetterCaseOfItsName) {
  for (const OnExisting rule : {OnExisting::replace, OnExisting::skip}) {
    TempDir t;
    write_text(t / "src/2023/Foto.jpg", "2023");
    write_text(t / "src/2024/foto.jpg", "2024");
    auto job = run_job(OperationRequest{"move", {t / "src/2023/Foto.jpg", t / "src/2024/foto.jpg"}, t / "dest", rule});
    const auto logs = job.sink->logs();
    EXPECT_NE(std::find(logs.begin(), logs.end(),
                        "Error procesando foto.jpg: otro origen de esta operacion ya escribio foto.jpg; se deja en el origen"),
              logs.end());
    EXPECT_EQ(logs.back(), "Operacion completada. Exitos: 1, Errores: 1.");
    EXPECT_EQ(job.sink->finished(), std::vector<bool>{false});
    EXPECT_EQ(read_text(t / "dest/Foto.jpg"), "2023");
    EXPECT_EQ(read_text(t / "src/2024/foto.jpg"), "2024");
  }
}

}  // namespace
}  // namespace ondaria
