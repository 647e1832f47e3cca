// Names a Windows archiver wrote without the UTF-8 flag are read, on Windows,
// in the system's OEM code page: the one Explorer reads them with.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/fs.hpp"
#include "support/long_temp_win32.hpp"
#include "support/new_file.hpp"
#include "support/run_job.hpp"
#include "support/zip_fixture.hpp"

namespace ondaria {
namespace {

TEST(LocaleWin32, UnmarkedArchiveNamesAreReadInTheSystemsOemCodePage) {
  const UINT system_page = GetOEMCP();
  testing_support::LongTemp temp;
  {
    // "Índice general.txt" from a Spanish Windows (host 0, code page 850).
    const std::string archive =
        testing_zip::make_zip({{.name = "\xd6ndice general.txt", .data = "indice", .made_by = 20}});
    auto file = testing_support::create_or_truncate(temp / "libro.zip");
    ASSERT_TRUE(file) << file.error().text;
    ASSERT_TRUE(file->write(std::as_bytes(std::span(archive.data(), archive.size()))));
  }
  auto job = testing_support::run_job("extract", {temp.plain() + "\\libro.zip"}, temp.plain() + "\\destino");
  ASSERT_EQ(job.sink->logs().back(), "Operacion completada. Exitos: 1, Errores: 0.");
  // Under 850 the letter; under 437 (and any page without a table here) the box piece.
  const std::string name = system_page == 850 ? "\xc3\x8dndice general.txt" : "\xe2\x95\x93ndice general.txt";
  EXPECT_TRUE(fs::attributes(temp / ("destino\\libro\\" + name))) << system_page;
}

}  // namespace
}  // namespace ondaria
