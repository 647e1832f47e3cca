// Runner cases whose outcome rests on how Windows treats extended-length names.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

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

}  // namespace
}  // namespace ondaria
