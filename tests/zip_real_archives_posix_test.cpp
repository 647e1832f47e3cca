// Archives made by the archivers people use (Python's zipfile, Info-ZIP's
// zip), whole or damaged, through whole jobs: the dates they keep and what a
// damaged one says.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "platform/process.hpp"
#include "platform/target_tree.hpp"
#include "support/run_job.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_fixture.hpp"

namespace ondaria {
namespace {

using testing_support::read_text;
using testing_support::run_job;
using testing_support::TempDir;
using testing_support::write_text;
using Lines = std::vector<std::string>;

constexpr std::int64_t kNs = 1'000'000'000;

// Python's zipfile writing the named files and folders (relative to `folder`)
// into `archive` with one of its compression constants.
const char* const kPythonZip = R"(
import sys, zipfile
archive, method, names = sys.argv[1], getattr(zipfile, sys.argv[2]), sys.argv[3:]
with zipfile.ZipFile(archive, 'w', compression=method) as z:
    for name in names:
        z.write(name)
)";

testing::AssertionResult ran(const std::string& script, std::vector<std::string> args) {
  args.insert(args.begin(), {"-c", script, "sh"});
  auto out = run_and_capture("sh", args);
  if (!out) return testing::AssertionFailure() << out.error().text;
  if (out->exit_code != 0) return testing::AssertionFailure() << script << ": " << out->stderr_bytes;
  return testing::AssertionSuccess();
}

testing::AssertionResult python_zip(const std::string& folder, const std::string& archive, const std::string& method,
                                    const std::vector<std::string>& names) {
  std::vector<std::string> args{folder, kPythonZip, archive, method};
  args.insert(args.end(), names.begin(), names.end());
  return ran(R"(cd "$1" && shift && python3 -c "$@")", args);
}

testing::AssertionResult info_zip(const std::string& folder, const std::string& archive,
                                  const std::vector<std::string>& options) {
  std::vector<std::string> args{folder, archive};
  args.insert(args.end(), options.begin(), options.end());
  return ran(R"(cd "$1" && archive="$2" && shift 2 && zip -q "$archive" "$@")", args);
}

void set_modified(const std::string& path, std::int64_t seconds) {
  const struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

std::int64_t modified_s(const std::string& path) {
  auto stamp = fs::stamp_at(path);
  if (!stamp) {
    ADD_FAILURE() << path << ": " << stamp.error().text;
    return 0;
  }
  return stamp->modified_ns / kNs;
}

// A local time three hours behind UTC, for this process and the archivers it
// starts: DOS times read as UTC would land three hours off.
class ZipRealArchives : public testing::Test {
 protected:
  void SetUp() override {
    if (const char* tz = std::getenv("TZ")) saved_tz_ = tz;
    ::setenv("TZ", "UYT3", 1);
    ::tzset();
  }
  void TearDown() override {
    if (saved_tz_) ::setenv("TZ", saved_tz_->c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
  }

  // datos/a.txt, datos/sub/b.txt, with their folders, each at its own time.
  struct Times {
    std::int64_t a, b, sub, datos;
  };
  void make_tree(const std::string& src, const Times& times) {
    write_text(src + "/datos/a.txt", "contenido de a, con texto que se repite y se repite y se repite");
    write_text(src + "/datos/sub/b.txt", std::string(300000, 'b'));
    set_modified(src + "/datos/a.txt", times.a);
    set_modified(src + "/datos/sub/b.txt", times.b);
    set_modified(src + "/datos/sub", times.sub);
    set_modified(src + "/datos", times.datos);
  }
  void expect_times(const std::string& out, const Times& times) {
    EXPECT_EQ(modified_s(out + "/datos/a.txt"), times.a);
    EXPECT_EQ(modified_s(out + "/datos/sub/b.txt"), times.b);
    EXPECT_EQ(modified_s(out + "/datos/sub"), times.sub);
    EXPECT_EQ(modified_s(out + "/datos"), times.datos);
  }

 private:
  std::optional<std::string> saved_tz_;
};

TEST_F(ZipRealArchives, PythonsDosTimesAreReadAsLocalTime) {
  TempDir t;
  // Even seconds: the DOS fields hold two-second steps.
  const Times times{1600000000, 1500000000, 1400000000, 1300000000};
  make_tree(t / "src", times);
  ASSERT_TRUE(python_zip(t / "src", t / "py.zip", "ZIP_DEFLATED",
                         {"datos", "datos/a.txt", "datos/sub", "datos/sub/b.txt"}));
  auto job = run_job("extract", {t / "py.zip"}, t / "dest");
  ASSERT_EQ(job.sink->finished(), std::vector<bool>{true}) << testing::PrintToString(job.sink->logs());
  EXPECT_EQ(read_text(t / "dest/py/datos/sub/b.txt"), std::string(300000, 'b'));
  expect_times(t / "dest/py", times);
}

TEST_F(ZipRealArchives, ZipsExtendedTimestampsKeepTheExactSecond) {
  TempDir t;
  // Odd seconds: only the extended timestamp holds them (the DOS fields round).
  const Times times{1600000001, 1500000003, 1400000005, 1300000007};
  make_tree(t / "src", times);
  ASSERT_TRUE(info_zip(t / "src", t / "info.zip", {"-r", "datos"}));
  auto job = run_job("extract", {t / "info.zip"}, t / "dest");
  ASSERT_EQ(job.sink->finished(), std::vector<bool>{true}) << testing::PrintToString(job.sink->logs());
  expect_times(t / "dest/info", times);
}

TEST_F(ZipRealArchives, AnArchiveBehindOtherDataIsExtracted) {
  TempDir t;
  const Times times{1600000001, 1500000003, 1400000005, 1300000007};
  make_tree(t / "src", times);
  ASSERT_TRUE(info_zip(t / "src", t / "plain.zip", {"-r", "datos"}));
  write_text(t / "sfx.zip", testing_zip::with_prefix(read_text(t / "plain.zip")));
  auto job = run_job("extract", {t / "sfx.zip"}, t / "dest");
  EXPECT_EQ(job.sink->logs().back(), "Operacion completada. Exitos: 1, Errores: 0.");
  EXPECT_EQ(read_text(t / "dest/sfx/datos/sub/b.txt"), std::string(300000, 'b'));
  expect_times(t / "dest/sfx", times);
}

// What cannot be read is said in the size pass, which ends the job before
// anything is written; damaged data is met while extracting and fails its
// source alone. Each line names the archive, then the entry when there is one.
TEST_F(ZipRealArchives, DamagedArchivesSayWhatAndWhere) {
  TempDir t;
  make_tree(t / "src", {1600000000, 1500000000, 1400000000, 1300000000});
  ASSERT_TRUE(python_zip(t / "src", t / "bzip2.zip", "ZIP_BZIP2", {"datos/a.txt"}));
  ASSERT_TRUE(python_zip(t / "src", t / "lzma.zip", "ZIP_LZMA", {"datos/a.txt"}));
  ASSERT_TRUE(python_zip(t / "src", t / "entero.zip", "ZIP_DEFLATED", {"datos/a.txt", "datos/sub/b.txt"}));
  const std::string whole = read_text(t / "entero.zip");
  write_text(t / "cortado.zip", whole.substr(0, whole.size() / 2));
  write_text(t / "sin_final.zip", whole.substr(0, whole.size() - 1));

  const std::pair<const char*, const char*> fatal[] = {
      {"bzip2.zip", "datos/a.txt: formato de compresión no admitido (bzip2)"},
      {"lzma.zip", "datos/a.txt: formato de compresión no admitido (LZMA)"},
      {"cortado.zip", "no es un archivo ZIP o está incompleto"},
      {"sin_final.zip", "no es un archivo ZIP o está incompleto"},
  };
  for (const auto& [name, text] : fatal) {
    auto job = run_job("extract", {t / name}, t / "dest");
    EXPECT_EQ(job.sink->logs(), (Lines{"Calculando tamano total...", "Error: no se pudo leer " + (t / name),
                                       std::string("Error fatal: ") + name + ": " + text}))
        << name;
    EXPECT_EQ(job.sink->finished(), std::vector<bool>{false}) << name;
  }

  // Stored by zip, one byte of its data changed: only the CRC-32 can tell.
  ASSERT_TRUE(info_zip(t / "src", t / "roto.zip", {"-0", "datos/a.txt"}));
  std::string damaged = read_text(t / "roto.zip");
  const std::size_t at = damaged.find("contenido de a");
  ASSERT_NE(at, std::string::npos);
  damaged[at] = 'C';
  write_text(t / "roto.zip", damaged);
  auto job = run_job("extract", {t / "roto.zip", t / "src/datos/sub/b.txt"}, t / "dest");
  const Lines logs = job.sink->logs();
  EXPECT_NE(std::find(logs.begin(), logs.end(), "Error procesando roto.zip: datos/a.txt: los datos están dañados (CRC)"),
            logs.end())
      << testing::PrintToString(logs);
  EXPECT_EQ(logs.back(), "Operacion completada. Exitos: 1, Errores: 1.");
  EXPECT_EQ(job.sink->finished(), std::vector<bool>{false});
}

}  // namespace
}  // namespace ondaria
