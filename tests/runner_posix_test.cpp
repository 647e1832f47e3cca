// Runner cases whose outcome rests on how POSIX resolves names.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/run_job.hpp"
#include "support/temp_dir.hpp"

namespace ondaria {
namespace {

using testing_support::read_text;
using testing_support::run_job;
using testing_support::TempDir;
using testing_support::write_text;

// The system resolves "..", so this destination is the source folder itself.
TEST(RunnerPosix, DestinationSpelledWithDotDotIsStillInsideTheSource) {
  TempDir t;
  write_text(t / "src/Fotos/a.jpg", "photo");
  auto job = run_job("copy", {t / "src/Fotos"}, t / "src/Fotos/../../src/Fotos/x/..");
  EXPECT_EQ(job.sink->logs(), (std::vector<std::string>{"Calculando tamano total...",
                                                        "Tamano total a procesar: 0.00 MB",
                                                        "Error procesando Fotos: el destino esta dentro del origen",
                                                        "Operacion completada. Exitos: 0, Errores: 1."}));
  EXPECT_EQ(read_text(t / "src/Fotos/a.jpg"), "photo");
  EXPECT_FALSE(std::filesystem::exists(t / "src/Fotos/Fotos"));
}

}  // namespace
}  // namespace ondaria
