// The log the page holds, saved where the user chose: UTF-8, one line each
// with the system's line ends, in place only once whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/save_log.hpp"
#include "platform/line_end.hpp"
#include "support/temp_dir.hpp"

namespace ondaria {
namespace {

using testing_support::read_text;
using testing_support::TempDir;
using testing_support::write_text;
using Lines = std::vector<std::string>;
namespace stdfs = std::filesystem;

std::string joined(const Lines& lines) {
  std::string out;
  for (const auto& line : lines) out += line + std::string(system_line_end());
  return out;
}

std::size_t entries_in(const std::string& folder) {
  return static_cast<std::size_t>(std::distance(stdfs::directory_iterator(folder), stdfs::directory_iterator()));
}

TEST(SaveLog, WritesEachLineAsUtf8WithTheSystemsLineEnds) {
  const std::vector<Lines> cases = {
      {},
      {""},
      {"Calculando tamano total...", "Operacion completada. Exitos: 2, Errores: 0."},
      // What the page's own lines and file names bring: accents, other
      // scripts, characters outside the basic plane, a blank line between.
      {"Procesado: /datos/año/canción.txt", "", "Error procesando 写真: acceso denegado", "Listo \xF0\x9F\x98\x80"},
  };
  for (const Lines& lines : cases) {
    TempDir t;
    ASSERT_TRUE(save_log(t / "registro.txt", lines)) << testing::PrintToString(lines);
    EXPECT_EQ(read_text(t / "registro.txt"), joined(lines)) << testing::PrintToString(lines);
    EXPECT_EQ(entries_in(t.path()), 1u) << "no temporary file is left";
  }
}

TEST(SaveLog, ReplacesAFileThatWasThere) {
  TempDir t;
  write_text(t / "registro.txt", std::string(10'000, 'x'));
  ASSERT_TRUE(save_log(t / "registro.txt", {"nuevo"}));
  EXPECT_EQ(read_text(t / "registro.txt"), joined({"nuevo"}));
  EXPECT_EQ(entries_in(t.path()), 1u);
}

// Each failure says where, with the system's own text, and leaves what was there.
TEST(SaveLog, FailsWithOneTextAndLeavesWhatWasThere) {
  TempDir t;
  stdfs::create_directories(t / "carpeta");
  write_text(t / "carpeta/dentro.txt", "queda");
  struct Case {
    std::string path;
    std::string text_begins;
  };
  const std::string failed = "No se pudo guardar el registro en ";
  for (const Case& c : {Case{"", "No se ha indicado donde guardar el registro."},
                        Case{"  ", "No se ha indicado donde guardar el registro."},
                        Case{t / "no-existe/registro.txt", failed},
                        Case{t / "carpeta", failed}}) {
    auto saved = save_log(c.path, {"linea"});
    ASSERT_FALSE(saved) << c.path;
    EXPECT_TRUE(saved.error().starts_with(c.text_begins)) << saved.error();
    if (c.text_begins == failed) {
      EXPECT_NE(saved.error().find(" (os error "), std::string::npos) << saved.error();
    }
  }
  EXPECT_TRUE(stdfs::is_directory(t / "carpeta"));
  EXPECT_EQ(read_text(t / "carpeta/dentro.txt"), "queda");
  EXPECT_FALSE(stdfs::exists(t / "no-existe"));
}

}  // namespace
}  // namespace ondaria
