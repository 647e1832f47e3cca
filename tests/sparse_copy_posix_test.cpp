// Files with holes, made for real in each test: copied and moved with the
// same holes, only their data written, progress that still reaches the
// total, and a stop inside a hole that leaves nothing behind.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ipc/records.hpp"
#include "ops/job_control.hpp"
#include "ops/run_operation.hpp"
#include "platform/file_ranges.hpp"
#include "support/recording_sink.hpp"
#include "support/run_job.hpp"
#include "support/temp_dir.hpp"
#include "support/unprivileged.hpp"
#include "support/zip_fixture.hpp"

namespace ondaria {
namespace {

using fs::ByteRange;
using testing_support::read_text;
using testing_support::run_in_child;
using testing_support::run_job;
using testing_support::TempDir;
using testing_support::write_text;
using Lines = std::vector<std::string>;
namespace stdfs = std::filesystem;
constexpr std::uint64_t KiB = 1 << 10, MiB = 1 << 20;

// The byte at `offset` of every data range: never zero, so a hole read back
// as data would show.
char pattern_at(std::uint64_t offset) { return static_cast<char>('A' + offset % 53); }

// A file of `length` bytes holding data only in `data`, holes elsewhere.
void make_sparse(const std::string& path, std::uint64_t length, const std::vector<ByteRange>& data) {
  stdfs::create_directories(stdfs::path(path).parent_path());
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << path;
  for (const ByteRange& range : data) {
    std::string bytes(range.length, '\0');
    for (std::uint64_t i = 0; i < range.length; ++i) bytes[i] = pattern_at(range.offset + i);
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(range.offset)),
              static_cast<ssize_t>(bytes.size()));
  }
  ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(length)), 0);
  ASSERT_EQ(::close(fd), 0);
}

std::uint64_t allocated(const std::string& path) {
  struct stat st{};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return static_cast<std::uint64_t>(st.st_blocks) * 512;
}

std::uint64_t block_size(const std::string& path) {
  struct stat st{};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return static_cast<std::uint64_t>(st.st_blksize);
}

// Where the first two files differ, or "" when they hold the same bytes.
std::string first_difference(const std::string& a, const std::string& b) {
  std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
  if (!fa || !fb) return "cannot open";
  std::vector<char> ba(MiB), bb(MiB);
  for (std::uint64_t at = 0;; at += MiB) {
    fa.read(ba.data(), MiB);
    fb.read(bb.data(), MiB);
    if (fa.gcount() != fb.gcount()) return "lengths differ near " + std::to_string(at);
    if (fa.gcount() == 0) return "";
    const auto n = static_cast<std::size_t>(fa.gcount());
    if (std::memcmp(ba.data(), bb.data(), n) == 0) continue;
    return "byte " + std::to_string(at + static_cast<std::uint64_t>(std::mismatch(ba.begin(), ba.begin() + n, bb.begin()).first - ba.begin()));
  }
}

// Processed bytes of each progress event after the job's first two.
std::vector<std::uint64_t> progress_bytes(const testing_support::RecordingSink& sink) {
  std::vector<std::uint64_t> out;
  for (const auto& e : sink.events())
    if (e.name == kProgressEvent) out.push_back(Json::parse(e.payload)["processed_bytes"].get<std::uint64_t>());
  return out;
}

// What a copy of a file of `length` bytes says, whatever its holes: an event
// before the file, one at each whole MiB, one at its end, and "Completado".
std::vector<std::uint64_t> expected_progress(std::uint64_t length) {
  std::vector<std::uint64_t> out{0, 0};  // the job's start and the file's
  for (std::uint64_t at = MiB; at < length; at += MiB) out.push_back(at);
  if (length > 0) out.push_back(length);
  out.push_back(length);  // "Completado"
  return out;
}

// A folder in shared memory: another file system than the temporary
// folder's, so a copy from there into it is one the system declines to make.
class ShmDir {
 public:
  ShmDir() {
    char name[] = "/dev/shm/ondaria-sparse-XXXXXX";
    if (::mkdtemp(name)) path_ = name;
  }
  ~ShmDir() {
    if (!path_.empty()) stdfs::remove_all(path_);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

struct Layout {
  const char* what;
  std::uint64_t length;
  std::vector<ByteRange> data;
};

TEST(SparseCopyPosix, HolesStayHolesAndTheBytesAreTheSame) {
  const Layout layouts[] = {
      {"hole at the start", 40 * MiB + 123, {{32 * MiB, 8 * MiB + 123}}},
      {"hole in the middle", 40 * MiB, {{0, 3 * MiB + 5}, {37 * MiB, 3 * MiB}}},
      {"hole at the end", 40 * MiB, {{0, 2 * MiB}}},
      {"all hole", 40 * MiB + 1, {}},
      {"data only in the last byte", 40 * MiB, {{40 * MiB - 1, 1}}},
      {"many small pieces", 9 * MiB, {{5, 10}, {64 * KiB, 4 * KiB}, {MiB - 1, 3}, {3 * MiB, 700 * KiB}, {8 * MiB, KiB}}},
  };
  ShmDir other_file_system;
  for (const auto& layout : layouts) {
    SCOPED_TRACE(layout.what);
    TempDir t;
    const std::string source = t / "src/disco.img";
    make_sparse(source, layout.length, layout.data);
    ASSERT_LT(allocated(source), layout.length) << "the file system here keeps no holes";
    const auto times_before = stdfs::last_write_time(source);

    // The same file system, where the system copies the data itself, and
    // memory's, where the job's own buffer does.
    std::vector<std::string> destinations{t / "dest"};
    if (!other_file_system.path().empty()) destinations.push_back(other_file_system.path() + "/dest");
    for (const std::string& destination : destinations) {
      SCOPED_TRACE(destination);
      auto job = run_job("copy", {source}, destination);
      const std::string target = destination + "/disco.img";
      EXPECT_EQ(job.sink->logs().back(), "Operacion completada. Exitos: 1, Errores: 0.");
      EXPECT_EQ(stdfs::file_size(target), layout.length);
      EXPECT_EQ(first_difference(source, target), "");
      // A copy may round each piece of data up to whole blocks, never more.
      EXPECT_LE(allocated(target), allocated(source) + layout.data.size() * block_size(target));
      EXPECT_EQ(progress_bytes(*job.sink), expected_progress(layout.length));
      EXPECT_EQ(job.sink->progress_percents().back(), 100.0);
      EXPECT_EQ(stdfs::last_write_time(target), times_before);
      EXPECT_EQ(testing_zip::list_tree(destination), Lines{"disco.img"}) << "no piece beside it";
      stdfs::remove_all(destination);
    }
  }
}

TEST(SparseCopyPosix, AFileWithoutHolesSaysTheSameProgressAsOneWithThem) {
  TempDir t;
  const std::uint64_t length = 5 * MiB + 77;
  make_sparse(t / "src/lleno.bin", length, {{0, length}});
  make_sparse(t / "src/hueco.bin", length, {{2 * MiB, 1000}});
  ASSERT_GE(allocated(t / "src/lleno.bin"), length);
  for (const char* name : {"lleno.bin", "hueco.bin"}) {
    SCOPED_TRACE(name);
    auto job = run_job("copy", {t / (std::string("src/") + name)}, t / "dest");
    EXPECT_EQ(progress_bytes(*job.sink), expected_progress(length));
    EXPECT_EQ(first_difference(t / (std::string("src/") + name), t / (std::string("dest/") + name)), "");
  }
}

TEST(SparseCopyPosix, AMovedFileWithHolesKeepsThemAndLeavesTheSource) {
  TempDir t;
  const std::uint64_t length = 256 * MiB;
  const std::vector<ByteRange> data{{0, 64 * KiB}, {100 * MiB, MiB}, {length - 4 * KiB, 4 * KiB}};
  make_sparse(t / "keep/imagen.vdi", length, data);  // what the moved file held
  make_sparse(t / "src/imagen.vdi", length, data);
  const std::uint64_t source_allocation = allocated(t / "src/imagen.vdi");

  auto job = run_job("move", {t / "src/imagen.vdi"}, t / "dest");
  EXPECT_EQ(job.sink->logs().back(), "Operacion completada. Exitos: 1, Errores: 0.");
  EXPECT_FALSE(stdfs::exists(t / "src/imagen.vdi"));
  EXPECT_EQ(first_difference(t / "keep/imagen.vdi", t / "dest/imagen.vdi"), "");
  EXPECT_LE(allocated(t / "dest/imagen.vdi"), source_allocation + 3 * block_size(t / "dest/imagen.vdi"));
}

// Verified, the holes read back as zeros on both sides: the copy passes, and
// reading it back fills none of them in.
TEST(SparseCopyPosix, VerifiedCopiesAndMovesKeepTheirHoles) {
  const std::uint64_t length = 24 * MiB + 7;
  const std::vector<ByteRange> data{{0, 5}, {3 * MiB, MiB + 3}, {length - 100, 100}};
  for (const char* operation : {"copy", "move"}) {
    SCOPED_TRACE(operation);
    TempDir t;
    make_sparse(t / "keep/disco.img", length, data);
    make_sparse(t / "src/disco.img", length, data);
    const std::uint64_t source_allocation = allocated(t / "src/disco.img");
    ASSERT_LT(source_allocation, length) << "the file system here keeps no holes";
    auto job = run_job(OperationRequest{operation, {t / "src/disco.img"}, t / "dest", OnExisting::replace, true});
    EXPECT_EQ(job.sink->logs().back(), "Operacion completada. Exitos: 1, Errores: 0.");
    EXPECT_EQ(first_difference(t / "keep/disco.img", t / "dest/disco.img"), "");
    EXPECT_LE(allocated(t / "dest/disco.img"), source_allocation + data.size() * block_size(t / "dest/disco.img"));
    EXPECT_EQ(job.sink->progress_percents().back(), 100.0);
    const auto texts = job.sink->progress_texts();
    EXPECT_NE(std::ranges::find(texts, "Verificando: disco.img"), texts.end());
    EXPECT_EQ(stdfs::exists(t / "src/disco.img"), std::string(operation) == "copy");
  }
}

TEST(SparseCopyPosix, AFileLongerThanTheFreeSpaceFitsWhenItsDataDoes) {
  TempDir t;
  const std::uint64_t length = 256 * MiB;
  make_sparse(t / "src/grande.img", length, {{0, MiB}, {100 * MiB, 2 * MiB}, {length - 10, 10}});
  stdfs::create_directories(t / "small");
  // A 16 MiB file system of its own, seen only by a child process (and gone
  // with it): as root directly, else in a user namespace of its own.
  const Lines seen = run_in_child([&]() -> Lines {
    const bool root = ::geteuid() == 0;
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWNS | (root ? 0 : CLONE_NEWUSER)) != 0) return {"skip: no mount namespace"};
    if (!root) {
      std::ofstream("/proc/self/setgroups") << "deny";
      std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
      std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
    }
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", (t / "small").c_str(), "tmpfs", 0, "size=16m") != 0)
      return {"skip: cannot mount a small file system"};
    struct statvfs vfs{};
    ::statvfs((t / "small").c_str(), &vfs);
    Lines lines{"free below length: " + std::to_string(vfs.f_bavail * vfs.f_frsize < length)};
    auto job = run_job("copy", {t / "src/grande.img"}, t / "small/dest");
    lines.push_back(job.sink->logs().back());
    lines.push_back("difference: " + first_difference(t / "src/grande.img", t / "small/dest/grande.img"));
    lines.push_back("allocated below 8 MiB: " + std::to_string(allocated(t / "small/dest/grande.img") < 8 * MiB));
    return lines;
  });
  ASSERT_FALSE(seen.empty());
  if (seen[0].starts_with("skip: ")) GTEST_SKIP() << seen[0];
  EXPECT_EQ(seen, (Lines{"free below length: 1", "Operacion completada. Exitos: 1, Errores: 0.", "difference: ",
                         "allocated below 8 MiB: 1"}));
}

TEST(SparseCopyPosix, AFileThatSaysALengthItDoesNotHaveEndsWhereItsDataEnds) {
  // System files say 4096 bytes, none on disk, and hold a short text.
  std::string source;
  for (const char* candidate : {"/sys/kernel/mm/transparent_hugepage/enabled", "/sys/power/state", "/sys/kernel/osrelease"}) {
    std::error_code error;
    if (stdfs::file_size(candidate, error) > read_text(candidate).size() && !error) {
      source = candidate;
      break;
    }
  }
  if (source.empty()) GTEST_SKIP() << "no such system file here";
  TempDir t;
  auto job = run_job("copy", {source}, t / "dest");
  EXPECT_EQ(job.sink->logs().back(), "Operacion completada. Exitos: 1, Errores: 0.");
  EXPECT_EQ(read_text(t / ("dest/" + stdfs::path(source).filename().string())), read_text(source));
}

// Asks the job to stop from inside its own progress event once it has got
// that far into the file: here, well inside a hole.
class StopAtBytes : public testing_support::RecordingSink {
 public:
  explicit StopAtBytes(std::uint64_t at) : at_(at) {}
  void emit(std::string_view event, std::string payload) override {
    if (event == kProgressEvent && !asked_ && Json::parse(payload)["processed_bytes"].get<std::uint64_t>() >= at_) {
      asked_ = true;
      stop.request_stop();
    }
    RecordingSink::emit(event, std::move(payload));
  }
  std::stop_source stop;

 private:
  std::uint64_t at_;
  bool asked_ = false;
};

TEST(SparseCopyPosix, AStopInsideAHoleLeavesNoPieceAndTheOldFileWhole) {
  TempDir t;
  make_sparse(t / "src/disco.img", 1ull << 30, {{0, 2 * MiB}, {(1ull << 30) - MiB, MiB}});
  write_text(t / "dest/disco.img", "the old image");
  auto sink = std::make_shared<StopAtBytes>(300 * MiB);
  run_operation(AppHandle(sink), OperationRequest{"copy", {t / "src/disco.img"}, t / "dest"},
                JobControls{sink->stop.get_token()});
  const Lines logs = sink->logs();
  ASSERT_GE(logs.size(), 2u);
  EXPECT_EQ(logs[logs.size() - 2], "Operacion detenida por el usuario.");
  EXPECT_EQ(progress_bytes(*sink).back(), 300 * MiB) << "no event after the stop";
  EXPECT_EQ(read_text(t / "dest/disco.img"), "the old image");
  EXPECT_EQ(testing_zip::list_tree(t / "dest"), Lines{"disco.img"});
}

}  // namespace
}  // namespace ondaria
