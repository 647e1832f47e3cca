// Holes on Windows through the real calls: a target that keeps holes and
// takes its length, the data ranges of a file, and a copy job of a sparse
// source. Wine keeps no sparse files (no sparse attribute, and no answer to
// the allocated-ranges query), so there the source is copied whole as all
// data; the holes themselves show only on NTFS.
#include <windows.h>
#include <winioctl.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_extents.hpp"
#include "platform/utf16_win32.hpp"
#include "support/long_temp_win32.hpp"
#include "support/new_file.hpp"
#include "support/run_job.hpp"

namespace ondaria {
namespace {

using testing_support::LongTemp;
using testing_support::run_job;
constexpr std::uint64_t MiB = 1 << 20;

// A failed open or read comes back as the error text in angle brackets, so a comparison with the
// expected bytes fails and shows the reason. Reading goes on in 1 MiB pieces until a read gives 0
// bytes.
std::string read_all(const std::string& path) {
  auto file = fs::open_for_reading(path);
  if (!file) return "<" + file.error().text + ">";
  std::string all;
  std::vector<std::byte> chunk(MiB);
  for (;;) {
    auto n = file->read(chunk);
    if (!n) return "<" + n.error().text + ">";
    if (*n == 0) return all;
    all.append(reinterpret_cast<const char*>(chunk.data()), *n);
  }
}

// The assertions return from this helper only, so the calling test goes on after a failure here.
// Seeking past the end and then writing is what leaves the gaps these tests are about.
void write_at(fs::File& file, std::uint64_t offset, const std::string& text) {
  ASSERT_TRUE(file.seek(offset));
  ASSERT_TRUE(file.write(std::as_bytes(std::span(text.data(), text.size()))));
}

// A path whose attributes cannot be read counts as not sparse.
bool sparse_attribute(const std::string& path) {
  const DWORD a = GetFileAttributesW(to_utf16(path).c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_SPARSE_FILE);
}

// Sums the data ranges by asking for the next one from the end of the last, until no data remains.
// An error ends the walk too, with a failed expectation and the total so far.
std::uint64_t allocated_bytes(const std::string& path) {
  auto file = fs::open_for_reading(path);
  EXPECT_TRUE(file);
  std::uint64_t total = 0;
  for (std::uint64_t at = 0;;) {
    auto data = fs::next_data(*file, at);
    EXPECT_TRUE(data);
    if (!data || !*data) return total;
    total += (*data)->length;
    at = (*data)->end();
  }
}

TEST(FileExtentsWin32, ATargetKeepsHolesAndTakesItsLength) {
  LongTemp t;
  const std::string longer = t / "largo.bin", shorter = t / "corto.bin";
  for (const auto& path : {longer, shorter}) {
    auto out = testing_support::create_or_truncate(path);
    ASSERT_TRUE(out) << out.error().text;
    auto kept = fs::keep_holes(*out);
    ASSERT_TRUE(kept) << kept.error().text;
    // The three letters end at 3 MiB + 3, so growing the file to 5 MiB leaves a gap on both sides
    // of them.
    write_at(*out, 3 * MiB, "fin");
    auto sized = fs::set_length(*out, 5 * MiB);
    ASSERT_TRUE(sized) << sized.error().text;
    if (path == shorter) {
      // This cut lands inside the text: of "fin" only "fi" remains.
      ASSERT_TRUE(fs::set_length(*out, 3 * MiB + 2));
    }
  }
  // Bytes that were never written must read as zeros, whether or not the volume kept them as
  // holes.
  std::string expected(5 * MiB, '\0');
  expected.replace(3 * MiB, 3, "fin");
  EXPECT_EQ(read_all(longer), expected);
  EXPECT_EQ(read_all(shorter), expected.substr(0, 3 * MiB + 2));
}

TEST(FileExtentsWin32, AFileWithoutTheSparseAttributeIsAllData) {
  LongTemp t;
  const std::string path = t / "lleno.bin";
  {
    auto out = testing_support::create_or_truncate(path);
    ASSERT_TRUE(out);
    write_at(*out, 0, std::string(100000, 'x'));
  }
  auto in = fs::open_for_reading(path);
  ASSERT_TRUE(in);
  auto holes = fs::may_have_holes(*in);
  ASSERT_TRUE(holes) << holes.error().text;
  EXPECT_FALSE(*holes);
  struct Case {
    std::uint64_t from;
    std::optional<fs::ByteRange> expected;
  };
  // The range starts at the offset asked for, not at the file's start: from 5, 100000 - 5 = 99995
  // bytes remain. Asking at the length itself gives no range.
  for (const Case& c : {Case{0, fs::ByteRange{0, 100000}}, Case{5, fs::ByteRange{5, 99995}}, Case{100000, {}}}) {
    auto data = fs::next_data(*in, c.from);
    ASSERT_TRUE(data) << data.error().text;
    EXPECT_EQ(*data, c.expected) << "from " << c.from;
  }
}

TEST(FileExtentsWin32, ASparseSourceIsCopiedWithItsHoles) {
  LongTemp t;
  const std::string source = t / "src\\disco.vhdx";
  ASSERT_TRUE(fs::create_folders(t / "src"));
  {
    auto out = testing_support::create_or_truncate(source);
    ASSERT_TRUE(out);
    DWORD bytes = 0;
    // Set before anything is written, so the gap ahead of the text need not be allocated. The
    // result goes unchecked because a volume may refuse; the source's attribute is read further
    // down to tell.
    DeviceIoControl(reinterpret_cast<HANDLE>(out->native_handle()), FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0,
                    &bytes, nullptr);
    write_at(*out, 8 * MiB + 5, "datos");
    ASSERT_TRUE(fs::set_length(*out, 64 * MiB));
  }
  auto job = run_job("copy", {source}, t / "dest");
  EXPECT_EQ(job.sink->logs().back(), "Operacion completada. Exitos: 1, Errores: 0.");
  const std::string target = t / "dest\\disco.vhdx";
  const std::string copied = read_all(target);
  // The size is asserted first because read_all returns error text on failure, and two equal
  // errors would otherwise pass as equal contents.
  ASSERT_EQ(copied.size(), 64 * MiB);
  EXPECT_EQ(copied, read_all(source));
  EXPECT_EQ(job.sink->progress_percents().back(), 100.0);
  // Contents and progress are already checked by now; what follows holds only if the source really
  // became sparse.
  if (!sparse_attribute(source)) {
    RecordProperty("holes", "this volume keeps no sparse files: copied whole");
    return;
  }
  EXPECT_TRUE(sparse_attribute(target));
  // Five bytes of data in a 64 MiB file: the bound leaves room for cluster rounding yet is far
  // below a whole copy.
  EXPECT_LT(allocated_bytes(target), 2 * MiB) << "only the allocated cluster is copied";
}

}  // namespace
}  // namespace ondaria
