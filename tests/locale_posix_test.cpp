// A Spanish user reads the system's own error texts in Spanish, and every
// figure the program writes keeps its decimal point. Each case runs in a
// child process: the locale belongs to the whole process.
#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <string>
#include <vector>

#include "ops/find_conflicts.hpp"
#include "platform/error.hpp"
#include "platform/locale.hpp"
#include "support/run_job.hpp"
#include "support/temp_dir.hpp"
#include "support/unprivileged.hpp"
#include "support/zip_fixture.hpp"

namespace ondaria {
namespace {

using testing_support::run_in_child;
using Lines = std::vector<std::string>;

bool spanish_locale_installed() { return std::setlocale(LC_MESSAGES, "es_ES.UTF-8") != nullptr; }

TEST(LocalePosix, SystemTextsFollowTheUsersLanguageButNumbersDoNot) {
  {
    const Lines probe = run_in_child([] { return Lines{spanish_locale_installed() ? "yes" : "no"}; });
    ASSERT_EQ(probe, Lines{"yes"}) << "the test set-up generates es_ES.UTF-8 (scripts/setup.sh)";
  }
  testing_support::TempDir t;
  testing_support::write_text(t / "src/a.bin", std::string(1572864, 'a'));
  const Lines seen = run_in_child([&] {
    ::unsetenv("LC_ALL");
    ::setenv("LANG", "es_ES.UTF-8", 1);
    ::setenv("LC_NUMERIC", "es_ES.UTF-8", 1);
    use_user_language_for_messages();
    Lines out{os_error(ENOSPC).text, os_error(EPERM).text, std::localeconv()->decimal_point};
    for (const auto& line : testing_support::run_job("copy", {t / "src/a.bin"}, t / "dest").sink->logs())
      if (line.starts_with("Tamano")) out.push_back(line);
    return out;
  });
  EXPECT_EQ(seen, (Lines{"No queda espacio en el dispositivo (os error 28)",
                         "Operaci\xC3\xB3n no permitida (os error 1)", ".", "Tamano total a procesar: 1.50 MB"}));
  // Without the call the same process keeps the English texts.
  const Lines untouched = run_in_child([] {
    ::setenv("LANG", "es_ES.UTF-8", 1);
    return Lines{os_error(ENOSPC).text};
  });
  EXPECT_EQ(untouched, Lines{"No space left on device (os error 28)"});
}

// Names a Windows archiver wrote in its OEM code page keep their letters for
// a user whose language goes with that page; the job and the question about
// existing files read them alike.
TEST(LocalePosix, ArchiveNamesAreReadInTheCodePageOfTheUsersLanguage) {
  testing_support::TempDir t;
  // "Índice general.txt" from a Spanish Windows (host 0, code page 850).
  testing_support::write_text(
      t / "src/libro.zip",
      testing_zip::make_zip({{.name = "\xd6ndice general.txt", .data = "indice", .made_by = 20}}));
  struct Case {
    const char* lc_ctype;
    const char* lang;
    std::string name;
  };
  const std::string indice = "\xc3\x8dndice general.txt";   // "Índice general.txt"
  const std::string in_437 = "\xe2\x95\x93ndice general.txt";  // "╓ndice general.txt"
  const Case cases[] = {
      {nullptr, "es_ES.UTF-8", indice},
      {"es_ES.UTF-8", "en_US.UTF-8", indice},  // the character set's own setting wins
      {nullptr, "en_US.UTF-8", in_437},
      {nullptr, nullptr, in_437},
  };
  for (const auto& c : cases) {
    testing_support::TempDir d;
    const Lines seen = run_in_child([&] {
      ::unsetenv("LC_ALL");
      ::unsetenv("LANG");
      ::unsetenv("LC_CTYPE");
      if (c.lc_ctype) ::setenv("LC_CTYPE", c.lc_ctype, 1);
      if (c.lang) ::setenv("LANG", c.lang, 1);
      const OperationRequest request{"extract", {t / "src/libro.zip"}, d / "dest"};
      auto job = testing_support::run_job(request);
      Lines out = testing_zip::list_tree(d / "dest");
      auto asked = find_existing_targets(request);
      out.push_back(asked ? std::to_string(asked->count) : asked.error().text);
      out.push_back(job.sink->logs().back());
      return out;
    });
    EXPECT_EQ(seen, (Lines{"libro/", "libro/" + c.name, "1", "Operacion completada. Exitos: 1, Errores: 0."}))
        << (c.lang ? c.lang : "no LANG");
  }
}

}  // namespace
}  // namespace ondaria
