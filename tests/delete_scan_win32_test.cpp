// Delete and scan jobs on Windows, with plain names far past the classic
// limit as the user would give them.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/fs.hpp"
#include "platform/utf16_win32.hpp"
#include "support/long_files_win32.hpp"
#include "support/long_temp_win32.hpp"
#include "support/run_job.hpp"

namespace ondaria {
namespace {

using testing_support::LongTemp;
using testing_support::put;
using testing_support::run_job;
using Lines = std::vector<std::string>;

// Expects the form that `temp /` gives, not the plain one. An entry whose attributes can't be read
// counts as absent.
bool exists(const std::string& long_path) { return fs::attributes(long_path).has_value(); }

bool has_line(const Lines& lines, const std::string& line) { return std::ranges::find(lines, line) != lines.end(); }

// Adds the read-only bit to the attributes already there, so the others are kept. A failed
// assertion leaves only this helper: the calling test is marked failed but goes on.
void set_read_only(const std::string& long_path) {
  const std::wstring wide = to_utf16(long_path);
  ASSERT_TRUE(SetFileAttributesW(wide.c_str(), GetFileAttributesW(wide.c_str()) | FILE_ATTRIBUTE_READONLY));
}

// Each part has 250 characters, short enough for one name, while the three and their two
// separators make 752, far past MAX_PATH (260).
const std::string kDeep = std::string(250, 'p') + "\\" + std::string(250, 'q') + "\\" + std::string(250, 'r');

TEST(DeleteWin32, DeepTreeWithReadOnlyEntriesGoesWhole) {
  LongTemp temp;
  put(temp / ("Arbol\\" + kDeep + "\\hoja.txt"), "hoja");
  put(temp / "Arbol\\solo-lectura.txt", "r");
  set_read_only(temp / "Arbol\\solo-lectura.txt");
  // The innermost folder is marked too, since Windows refuses to remove a read-only folder just as
  // it refuses a read-only file.
  set_read_only(temp / ("Arbol\\" + kDeep));
  auto job = run_job(OperationRequest{"delete", {temp.plain() + "\\Arbol"}, ""});
  // Comparing the whole vector also checks that the end was announced exactly once.
  EXPECT_EQ(job.sink->finished(), std::vector<bool>{true}) << ::testing::PrintToString(job.sink->logs());
  EXPECT_TRUE(has_line(job.sink->logs(), "Eliminado: hoja.txt"));
  EXPECT_TRUE(has_line(job.sink->logs(), "Eliminado: solo-lectura.txt"));
  EXPECT_FALSE(exists(temp / "Arbol"));
}

// Held by another program without sharing its deletion: that file fails
// alone, the rest goes, and its folders stay.
TEST(DeleteWin32, AFileInUseFailsAloneAndTheRestGoes) {
  LongTemp temp;
  put(temp / "Arbol\\ocupado\\en-uso.txt", "u");
  put(temp / "Arbol\\libre.txt", "l");
  put(temp / "Arbol\\otra\\b.txt", "b");
  HANDLE held = CreateFileW(to_utf16(temp / "Arbol\\ocupado\\en-uso.txt").c_str(), GENERIC_READ, FILE_SHARE_READ,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  auto job = run_job(OperationRequest{"delete", {temp.plain() + "\\Arbol"}, ""});
  // Released only after the job has run, so the file is held during the whole deletion.
  CloseHandle(held);
  const auto logs = job.sink->logs();
  EXPECT_EQ(job.sink->finished(), std::vector<bool>{false});
  // The counts go by requested source, not by file: two files were deleted, yet Arbol as a whole
  // is one error and no success.
  EXPECT_TRUE(has_line(logs, "Operacion completada. Exitos: 0, Errores: 1.")) << ::testing::PrintToString(logs);
  // Only the start of the line is compared: the source, then the path relative to it. The reason
  // that follows is left open.
  const auto failure = std::ranges::find_if(
      logs, [](const std::string& line) { return line.starts_with("Error procesando Arbol: ocupado\\en-uso.txt: "); });
  EXPECT_NE(failure, logs.end()) << ::testing::PrintToString(logs);
  EXPECT_TRUE(exists(temp / "Arbol\\ocupado\\en-uso.txt"));
  EXPECT_FALSE(exists(temp / "Arbol\\libre.txt"));
  EXPECT_FALSE(exists(temp / "Arbol\\otra"));
}

TEST(DeleteWin32, ALinkGoesAsALinkAndItsTargetStays) {
  LongTemp temp;
  put(temp / "fuera\\guardado.txt", "keep");
  put(temp / "Arbol\\a.txt", "a");
  const std::wstring link = to_utf16(temp / "Arbol\\enlace");
  const bool made =
      CreateSymbolicLinkW(link.c_str(), to_utf16(temp / "fuera").c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY | 0x2);
  // For a link this reads the link's own attributes, not its target's, so the reparse bit shows
  // that a real link was made before the job is judged on it.
  const DWORD attributes = GetFileAttributesW(link.c_str());
  if (!made || attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
    GTEST_SKIP() << "this system cannot create symbolic links";
  auto job = run_job(OperationRequest{"delete", {temp.plain() + "\\Arbol"}, ""});
  EXPECT_EQ(job.sink->finished(), std::vector<bool>{true}) << ::testing::PrintToString(job.sink->logs());
  EXPECT_FALSE(exists(temp / "Arbol"));
  // Had the deletion gone through the link, this file would have been lost with the tree.
  EXPECT_TRUE(exists(temp / "fuera\\guardado.txt"));
}

TEST(ScanWin32, CountsThePlainFormAndProposesAFolder) {
  LongTemp temp;
  const std::string source = temp.plain() + "\\S";
  // One file past the limit; only the folder holding it is long enough to bring it back.
  const std::string folder = std::string(150, 'a');
  // Below the source the path adds 1 + 150 + 1 + 154 = 306 characters. A shortcut to S would still
  // leave 305 after it, one to the inner folder only the 154 of the name.
  const std::string name = std::string(150, 'b') + ".txt";
  put(temp / ("S\\" + folder + "\\" + name), "x");
  auto job = run_job(OperationRequest{"scan", {source}, ""});
  const auto logs = job.sink->logs();
  EXPECT_EQ(job.sink->finished(), std::vector<bool>{true}) << ::testing::PrintToString(logs);
  const std::string path = source + "\\" + folder + "\\" + name;
  // The length reported must be that of the plain path, as the user would write it.
  EXPECT_TRUE(has_line(logs, "Ruta larga (" + std::to_string(path.size()) + " caracteres): " + path))
      << ::testing::PrintToString(logs);
  EXPECT_TRUE(has_line(logs, "Sugerencia: un acceso corto a " + source + "\\" + folder + " deja dentro del limite 1 de ellas."));
}

}  // namespace
}  // namespace ondaria
