// Runner cases whose outcome rests on how POSIX resolves names.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/run_job.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_fixture.hpp"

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

// Names Windows cannot hold (devices, trailing dots and spaces, ":") are
// ordinary here: archive entries, sources and destinations keep them.
TEST(RunnerPosix, NamesOnlyWindowsRefusesAreKept) {
  TempDir t;
  const std::vector<std::string> names = {"CON", "aux.txt", "COM1", "trail. ", "dots...", "f.txt:stream", "ab:c.txt"};
  std::vector<testing_zip::FixtureEntry> entries;
  for (const auto& name : names) entries.push_back({.name = name, .data = name});
  entries.push_back({.name = "x/c:evil2.txt", .data = "x"});
  write_text(t / "src/Paquete.zip", testing_zip::make_zip(entries));
  for (const auto& name : names) write_text(t / ("src/Carpeta/" + name), name);

  const auto before = std::filesystem::current_path();
  std::filesystem::current_path(t.path());
  auto job = run_job("extract", {t / "src/Paquete.zip", t / "src/Carpeta"}, "NUL");
  std::filesystem::current_path(before);

  EXPECT_EQ(job.sink->finished(), std::vector<bool>{true}) << testing::PrintToString(job.sink->logs());
  for (const auto& name : names) {
    EXPECT_EQ(read_text(t / ("NUL/Paquete/" + name)), name);
    EXPECT_EQ(read_text(t / ("NUL/Carpeta/" + name)), name);
  }
  EXPECT_EQ(read_text(t / "NUL/Paquete/x/c:evil2.txt"), "x");
}

}  // namespace
}  // namespace ondaria
