// A Spanish user reads the system's own error texts in Spanish, and every
// figure the program writes keeps its decimal point. Each case runs in a
// child process: the locale belongs to the whole process.
#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/error.hpp"
#include "platform/locale.hpp"
#include "support/run_job.hpp"
#include "support/temp_dir.hpp"
#include "support/unprivileged.hpp"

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

}  // namespace
}  // namespace ondaria
