// The process's descriptor limit is raised to its most at start, and a file
// that cannot be opened because the limit is reached says so.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

#include "platform/fs.hpp"
#include "platform/open_files.hpp"
#include "support/temp_dir.hpp"

namespace ondaria {
namespace {

// Puts the soft limit back as it was, whatever the test did to it.
class SoftLimitRestored {
 public:
  SoftLimitRestored() { getrlimit(RLIMIT_NOFILE, &saved_); }
  ~SoftLimitRestored() { setrlimit(RLIMIT_NOFILE, &saved_); }
  const rlimit& saved() const { return saved_; }

 private:
  rlimit saved_{};
};

TEST(OpenFilesPosix, TheSoftLimitIsRaisedToTheHardOne) {
  SoftLimitRestored restored;
  const rlim_t hard = restored.saved().rlim_max;
  if (hard == RLIM_INFINITY || hard <= 512) GTEST_SKIP() << "no finite hard limit above 512 to raise to";
  rlimit low{512, hard};
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  const auto raised = raise_open_file_limit();
  rlimit now{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &now), 0);
  EXPECT_EQ(now.rlim_cur, hard);
  ASSERT_TRUE(raised.has_value());
  EXPECT_EQ(*raised, hard);
}

TEST(OpenFilesPosix, AFileRefusedForTheLimitSaysSo) {
  testing_support::TempDir t;
  testing_support::write_text(t / "f.txt", "x");
  SoftLimitRestored restored;
  // The lowest free descriptor becomes the limit: every one below is taken.
  const int next = open("/dev/null", O_RDONLY);
  ASSERT_GE(next, 0);
  close(next);
  rlimit full{static_cast<rlim_t>(next), restored.saved().rlim_max};
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &full), 0);
  auto opened = fs::open_for_reading(t / "f.txt");
  setrlimit(RLIMIT_NOFILE, &restored.saved());
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error().os_code, EMFILE);
  EXPECT_EQ(opened.error().text, "Se alcanzo el limite de archivos abiertos del sistema (os error 24)");
  EXPECT_EQ(os_error(ENFILE).text, "Se alcanzo el limite de archivos abiertos del sistema (os error 23)");
}

}  // namespace
}  // namespace ondaria
