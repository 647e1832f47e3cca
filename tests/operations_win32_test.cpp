// Whole copy, move and extract jobs on Windows, with plain names far past the
// classic limit as the user would give them.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/error.hpp"
#include "platform/fs.hpp"
#include "platform/utf16_win32.hpp"
#include "support/long_files_win32.hpp"
#include "support/long_temp_win32.hpp"
#include "support/new_file.hpp"
#include "support/run_job.hpp"
#include "support/zip_fixture.hpp"

namespace ondaria {
namespace {

using testing_support::LongTemp;
using testing_support::names_in;
using testing_support::put;
using testing_support::run_job;
using Lines = std::vector<std::string>;

// Makes a single read of at most 65,536 bytes, which suits the short contents used here; a longer
// file would come back cut. A failed open or read gives the error's text between angle brackets,
// so a failed comparison shows the reason and not just a wrong value.
std::string get(const std::string& long_path) {
  auto file = fs::open_for_reading(long_path);
  if (!file) return "<" + file.error().text + ">";
  std::string all(1 << 16, '\0');
  auto n = file->read(std::as_writable_bytes(std::span(all.data(), all.size())));
  if (!n) return "<" + n.error().text + ">";
  // Cuts the buffer to the bytes really read; otherwise the zero bytes behind them would spoil
  // every comparison.
  all.resize(*n);
  return all;
}

// A failure to read the attributes counts as absence, whatever its cause.
bool exists(const std::string& long_path) { return fs::attributes(long_path).has_value(); }

// SetFileAttributesW replaces the whole set, so the present attributes are read first and the
// read-only bit is added to them. The file must exist already. The ASSERT leaves only this helper;
// the calling test goes on.
void set_read_only(const std::string& long_path) {
  const std::wstring wide = to_utf16(long_path);
  ASSERT_TRUE(SetFileAttributesW(wide.c_str(), GetFileAttributesW(wide.c_str()) | FILE_ATTRIBUTE_READONLY));
}

// Compares whole lines, so a message with extra text before or after it does not count.
bool has_line(const Lines& lines, const std::string& line) {
  return std::ranges::find(lines, line) != lines.end();
}

// Four nested names of 250 characters: every file name below is over 1,000 characters.
const std::string kDeep = std::string(250, 'p') + "\\" + std::string(250, 'q') + "\\" + std::string(250, 'r') +
                          "\\" + std::string(250, 's');

// The jobs get their names mostly through temp.plain(), as a user would type them, while the files
// are set up and checked through "temp /", which gives the extended-length form. The checks
// therefore do not depend on the lengthening that the job itself has to do.
TEST(OperationsWin32, CopyThenMoveATreePastOneThousandCharacters) {
  LongTemp temp;
  put(temp / ("origen\\Arbol\\" + kDeep + "\\hoja.txt"), "hoja profunda");
  put(temp / "origen\\Arbol\\raiz.txt", "raiz");
  // This folder holds no file that would cause it to be made, so it arrives only if the job makes
  // folders for their own sake.
  fs::create_folders(temp / ("origen\\Arbol\\" + kDeep + "\\vacia"));
  const std::string source = temp.plain() + "\\origen\\Arbol";
  // kDeep alone has 4 * 250 characters and 3 separators, 1,003 in all, so the limit is passed
  // however short the temporary folder's name is.
  ASSERT_GT((source + "\\" + kDeep + "\\hoja.txt").size(), 1000u);

  auto copy = run_job("copy", {source}, temp.plain() + "\\copia");
  // Comparing the whole vector also catches a job that reports its end twice or not at all.
  EXPECT_EQ(copy.sink->finished(), std::vector<bool>{true});
  EXPECT_TRUE(has_line(copy.sink->logs(), "Procesado: hoja.txt")) << ::testing::PrintToString(copy.sink->logs());
  EXPECT_EQ(get(temp / ("copia\\Arbol\\" + kDeep + "\\hoja.txt")), "hoja profunda");
  EXPECT_EQ(get(temp / "copia\\Arbol\\raiz.txt"), "raiz");
  EXPECT_TRUE(exists(temp / ("copia\\Arbol\\" + kDeep + "\\vacia")));
  // The move below takes this same tree as its source, so the copy has to run first and leave it
  // whole.
  EXPECT_TRUE(exists(temp / ("origen\\Arbol\\" + kDeep + "\\hoja.txt"))) << "a copy leaves the source";

  // The source may come in the extended-length form too.
  auto move = run_job("move", {temp / "origen\\Arbol"}, temp.plain() + "\\movido");
  EXPECT_EQ(move.sink->finished(), std::vector<bool>{true}) << ::testing::PrintToString(move.sink->logs());
  EXPECT_EQ(get(temp / ("movido\\Arbol\\" + kDeep + "\\hoja.txt")), "hoja profunda");
  EXPECT_TRUE(exists(temp / ("movido\\Arbol\\" + kDeep + "\\vacia")));
  // The top folder itself must be gone, not just the files in it.
  EXPECT_FALSE(exists(temp / "origen\\Arbol"));
}

// The same attribute is tried on both sides: on the source of a move it must not get in the way,
// on an existing target it must stop the copy. DeleteFileW refuses a file marked read-only, so the
// move has to deal with the mark before it can remove its source.
TEST(OperationsWin32, ReadOnlyFilesUnderMoveAndAsTargets) {
  LongTemp temp;
  put(temp / "origen\\solo-lectura.txt", "fuente");
  set_read_only(temp / "origen\\solo-lectura.txt");
  auto move = run_job("move", {temp.plain() + "\\origen\\solo-lectura.txt"}, temp.plain() + "\\destino");
  EXPECT_EQ(move.sink->finished(), std::vector<bool>{true}) << ::testing::PrintToString(move.sink->logs());
  EXPECT_EQ(get(temp / "destino\\solo-lectura.txt"), "fuente");
  EXPECT_FALSE(exists(temp / "origen\\solo-lectura.txt")) << "the read-only source is deleted after its copy";

  // An existing read-only target is not overwritten: the copy fails with the system's text.
  put(temp / "origen\\nuevo.txt", "nuevo");
  put(temp / "destino\\nuevo.txt", "protegido");
  set_read_only(temp / "destino\\nuevo.txt");
  auto copy = run_job("copy", {temp.plain() + "\\origen\\nuevo.txt"}, temp.plain() + "\\destino");
  EXPECT_EQ(copy.sink->finished(), std::vector<bool>{false});
  // The expected ending is asked from os_error at run time, because Windows words its errors in
  // the language of the system.
  EXPECT_TRUE(has_line(copy.sink->logs(), "Error procesando nuevo.txt: " + os_error(ERROR_ACCESS_DENIED).text))
      << ::testing::PrintToString(copy.sink->logs());
  EXPECT_EQ(get(temp / "destino\\nuevo.txt"), "protegido");
  EXPECT_EQ(get(temp / "origen\\nuevo.txt"), "nuevo");
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. After a failed
// call the result is the zero time from the initializer.
FILETIME write_time(const std::string& long_path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  EXPECT_TRUE(GetFileAttributesExW(to_utf16(long_path).c_str(), GetFileExInfoStandard, &data)) << long_path;
  return data.ftLastWriteTime;
}

// Two replacements of an existing file are tried: a move that succeeds and an extraction that
// fails. After both, the folder must list exactly one name, which shows that no temporary piece
// was left beside the target.
TEST(OperationsWin32, ReplacedTargetsKeepAttributesCopiesKeepTimesAndNoPieceStays) {
  LongTemp temp;
  put(temp / "origen\\Fotos\\playa.jpg", "jpg nuevo");
  put(temp / "destino\\Fotos\\playa.jpg", "jpg viejo");
  const std::wstring old_target = to_utf16(temp / "destino\\Fotos\\playa.jpg");
  // The file system gives new files the archive attribute by itself, so the hidden one is what
  // tells that the old target's attributes were carried over to its replacement.
  ASSERT_TRUE(SetFileAttributesW(old_target.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
  {
    // 2010-01-01 as the photo's own time.
    HANDLE h = CreateFileW(to_utf16(temp / "origen\\Fotos\\playa.jpg").c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // FILETIME holds its low half first, then the high half. A time far in the past cannot be
    // mistaken for one stamped while the test runs.
    const FILETIME t{0x5C6E0000u, 0x01CA8A75u};
    ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &t));
    CloseHandle(h);
  }
  // Has to be read before the move, which removes the source. Reading it back, instead of using t,
  // compares with what the file system really stored.
  const FILETIME source_time = write_time(temp / "origen\\Fotos\\playa.jpg");

  auto move = run_job("move", {temp.plain() + "\\origen\\Fotos"}, temp.plain() + "\\destino");
  EXPECT_EQ(move.sink->finished(), std::vector<bool>{true}) << ::testing::PrintToString(move.sink->logs());
  EXPECT_EQ(get(temp / "destino\\Fotos\\playa.jpg"), "jpg nuevo");
  // The mask leaves other attributes out of the comparison.
  EXPECT_EQ(GetFileAttributesW(old_target.c_str()) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE),
            static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
  const FILETIME copied_time = write_time(temp / "destino\\Fotos\\playa.jpg");
  EXPECT_EQ(CompareFileTime(&copied_time, &source_time), 0);
  EXPECT_EQ(names_in(temp / "destino\\Fotos"), Lines{"playa.jpg"});
  EXPECT_FALSE(exists(temp / "origen\\Fotos"));

  // A damaged entry: the file that was there stays whole, no piece beside it.
  const std::string data(5000, 'd');
  // The recorded checksum is the right one plus one, so the CRC check is what has to turn this
  // entry down.
  put(temp / "zips\\roto.zip", testing_zip::make_zip({{.name = "d.bin", .data = data,
                                                       .crc = testing_zip::crc32_of(data) + 1}}));
  // An archive is unpacked into a folder named after it, so this is exactly where d.bin from
  // roto.zip would land.
  put(temp / "destino\\roto\\d.bin", "antes");
  auto extract = run_job("extract", {temp.plain() + "\\zips\\roto.zip"}, temp.plain() + "\\destino");
  EXPECT_TRUE(has_line(extract.sink->logs(), "Error procesando roto.zip: d.bin: los datos están dañados (CRC)"))
      << ::testing::PrintToString(extract.sink->logs());
  EXPECT_EQ(get(temp / "destino\\roto\\d.bin"), "antes");
  EXPECT_EQ(names_in(temp / "destino\\roto"), Lines{"d.bin"});
}

TEST(OperationsWin32, LinkInsideAFolderIsSkipped) {
  LongTemp temp;
  // The link's target lies outside the copied folder, so following the link would bring this file
  // into the destination.
  put(temp / "fuera\\secreto.txt", "no copiar");
  put(temp / "origen\\Carpeta\\normal.txt", "n");
  const std::wstring link = to_utf16(temp / "origen\\Carpeta\\enlace");
  const bool made = CreateSymbolicLinkW(link.c_str(), to_utf16(temp / "fuera").c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY | 0x2);
  // GetFileAttributesW describes the link itself, not the folder it leads to, so the reparse bit
  // shows whether a real link is there. Without one the checks below would prove nothing, and the
  // test is skipped.
  const DWORD attributes = GetFileAttributesW(link.c_str());
  if (!made || attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
    GTEST_SKIP() << "this system cannot create symbolic links";

  auto copy = run_job("copy", {temp.plain() + "\\origen\\Carpeta"}, temp.plain() + "\\destino");
  EXPECT_EQ(copy.sink->finished(), std::vector<bool>{true});
  EXPECT_EQ(get(temp / "destino\\Carpeta\\normal.txt"), "n");
  EXPECT_FALSE(exists(temp / "destino\\Carpeta\\enlace"));
  // The link is left out without a word: the job still succeeds, and no log line may mention the
  // name.
  for (const auto& line : copy.sink->logs()) EXPECT_EQ(line.find("enlace"), std::string::npos) << line;
}

TEST(OperationsWin32, ExtractionWritesLongOutputNames) {
  LongTemp temp;
  const std::string inner = std::string(200, 'x') + "/" + std::string(200, 'y') + "/" + std::string(200, 'z');
  // The name ending in "/" is an entry for a folder; the others are a deflated file inside it and
  // a file at the top of the archive.
  const std::string archive = testing_zip::make_zip({
      {inner + "/", ""},
      {inner + "/dato.txt", "contenido comprimido", testing_zip::kDeflate},
      {"arriba.txt", "arriba"},
  });
  // The archive itself sits deep already, so every output name is well past 1,000 characters.
  const std::string folder = std::string(240, 'c') + "\\" + std::string(240, 'd');
  put(temp / (folder + "\\Paquete.zip"), archive);

  auto job = run_job("extract", {temp.plain() + "\\" + folder + "\\Paquete.zip"}, temp.plain() + "\\" + folder);
  EXPECT_EQ(job.sink->finished(), std::vector<bool>{true}) << ::testing::PrintToString(job.sink->logs());
  std::string output = temp / (folder + "\\Paquete\\" + inner + "\\dato.txt");
  // ZIP names separate with "/", but Windows does not turn it into "\" in an extended-length name,
  // so the file could not be found without this.
  std::ranges::replace(output, '/', '\\');
  // The folder has 240 + 1 + 240 = 481 characters and the entry's folders 3 * 200 + 2 = 602, which
  // makes 1,083 before the rest is added.
  ASSERT_GT(output.size(), 1000u);
  EXPECT_EQ(get(output), "contenido comprimido");
  EXPECT_EQ(get(temp / (folder + "\\Paquete\\arriba.txt")), "arriba");
}

// Names Windows holds only through the extended form: a device opened in a
// file's place, a name that loses its trailing dot or space, a stream of
// another file. Each is said and left out; the rest of the archive is
// unpacked, and the size pass counted the refused ones as it counts any
// refused entry.
TEST(OperationsWin32, ExtractionLeavesOutNamesWindowsCannotHold) {
  LongTemp temp;
  // The bytes C2 B9 are a superscript one in UTF-8, which Windows takes as a port number too. The
  // names with "/" show that one bad part, first or last, is enough to refuse the entry.
  const std::vector<std::string> refused = {
      "CON", "NUL", "COM1", "aux.txt", "CONIN$", "nul.tar.gz", "LPT\xC2\xB9", "trail. ", "dots...",
      "f.txt:stream", "x/c:evil2.txt", "CON/dentro.txt", "sub./a.txt", "../fuera.txt"};
  // f.txt is a real entry, so "f.txt:stream" would have a file to attach to. A folder listing does
  // not show streams, which makes the log line the evidence for that name.
  std::vector<testing_zip::FixtureEntry> entries = {{.name = "f.txt", .data = "f"},
                                                    {.name = "x/ok.txt", .data = "ok"}};
  // The flag marks the name as UTF-8; without it a reader may take the bytes above 7F in another
  // character set.
  for (const auto& name : refused)
    entries.push_back({.name = name, .data = "no", .flags = testing_zip::kFlagUtf8});
  put(temp / "Paquete.zip", testing_zip::make_zip(entries));

  auto job = run_job("extract", {temp.plain() + "\\Paquete.zip"}, temp.plain() + "\\salida");
  const Lines logs = job.sink->logs();
  // Refused entries do not make the job fail.
  EXPECT_EQ(job.sink->finished(), std::vector<bool>{true}) << ::testing::PrintToString(logs);
  for (const auto& name : refused)
    EXPECT_TRUE(has_line(logs, "Entrada ZIP omitida por seguridad: " + name)) << name;
  // The exact listing also shows that no "CON" or "sub." folder was made for the files inside
  // them.
  EXPECT_EQ(names_in(temp / "salida\\Paquete"), (Lines{"f.txt", "x"}));
  EXPECT_EQ(names_in(temp / "salida\\Paquete\\x"), (Lines{"ok.txt"}));
  EXPECT_EQ(get(temp / "salida\\Paquete\\f.txt"), "f");
  // 3 bytes written of the 3 + 2 per refused entry the size pass counted.
  const auto percents = job.sink->progress_percents();
  ASSERT_FALSE(percents.empty());
  // With 14 refused names the total is 3 + 28 = 31 bytes, so the last report stands near 9.68
  // percent although the job succeeded.
  EXPECT_DOUBLE_EQ(percents.back(), 3.0 / (3.0 + 2.0 * refused.size()) * 100.0);
}

// A source named so can only be reached through the extended form. Its copy
// fails with its name and is not written there; under move it stays.
TEST(OperationsWin32, SourcesWindowsCannotHoldFailAndAreNotWritten) {
  // Each operation gets a fresh temporary folder, so the move does not find what the copy left.
  for (const std::string operation : {"copy", "move"}) {
    LongTemp temp;
    const std::vector<std::string> refused = {"CON", "aux.txt", "COM\xC2\xB2", "trail.", "sp "};
    std::vector<std::string> sources;
    for (const auto& name : refused) {
      // Only the extended form can create these: a plain name would reach a device or lose its
      // last character.
      put(temp / ("origen\\" + name), "no");
      sources.push_back(temp / ("origen\\" + name));
    }
    put(temp / "origen\\Carpeta\\NUL\\dentro.txt", "no");
    put(temp / "origen\\bueno.txt", "si");
    sources.push_back(temp.plain() + "\\origen\\Carpeta");
    sources.push_back(temp.plain() + "\\origen\\bueno.txt");

    auto job = run_job(operation, sources, temp.plain() + "\\destino");
    const Lines logs = job.sink->logs();
    for (const auto& name : refused)
      EXPECT_TRUE(has_line(logs, "Error procesando " + name + ": el nombre no es valido en este sistema"))
          << operation << " " << name << ::testing::PrintToString(logs);
    EXPECT_TRUE(has_line(logs, "Error procesando Carpeta: NUL: el nombre no es valido en este sistema"))
        << ::testing::PrintToString(logs);
    // Of the seven sources, the five refused names and Carpeta fail, and bueno.txt succeeds.
    EXPECT_EQ(logs.back(), "Operacion completada. Exitos: 1, Errores: 6.") << operation;
    EXPECT_EQ(names_in(temp / "destino"), (Lines{"Carpeta", "bueno.txt"})) << operation;
    // Carpeta is a good name and is made, but stays empty because its only content is refused.
    EXPECT_EQ(names_in(temp / "destino\\Carpeta"), Lines{}) << operation;
    EXPECT_EQ(get(temp / "destino\\bueno.txt"), "si");
    for (const auto& name : refused) EXPECT_EQ(get(temp / ("origen\\" + name)), "no") << operation << " " << name;
    EXPECT_EQ(get(temp / "origen\\Carpeta\\NUL\\dentro.txt"), "no") << operation;
  }
}

// "datos..zip" is an ordinary name, but its output folder "datos." is not:
// made through the extended form it would keep its dot where nothing else
// could reach it. The archive fails with that name; nothing is made.
TEST(OperationsWin32, OutputFolderWindowsCannotHoldFailsTheArchive) {
  LongTemp temp;
  const std::string archive = testing_zip::make_zip({{.name = "a.txt", .data = "a"}});
  put(temp / "origen\\datos..zip", archive);
  // The second archive covers the other ending: without ".zip" its folder would be "hueco " with a
  // space at the end.
  put(temp / "origen\\hueco .zip", archive);
  auto job = run_job("extract", {temp.plain() + "\\origen\\datos..zip", temp.plain() + "\\origen\\hueco .zip"},
                     temp.plain() + "\\salida");
  const Lines logs = job.sink->logs();
  EXPECT_TRUE(has_line(logs, "Error procesando datos..zip: el nombre no es valido en este sistema"))
      << ::testing::PrintToString(logs);
  EXPECT_TRUE(has_line(logs, "Error procesando hueco .zip: el nombre no es valido en este sistema"))
      << ::testing::PrintToString(logs);
  EXPECT_EQ(names_in(temp / "salida"), Lines{});
}

// "NUL", "CON" or "COM1" as a destination, relative or in an absolute path,
// would be made as a folder of a device's name: the job ends before any
// source and nothing is made. ("dest " is made as it is named.)
TEST(OperationsWin32, DestinationsNamedAsDevicesAreRefusedNotMade) {
  LongTemp temp;
  put(temp / "origen\\a.txt", "a");
  // Asked with no buffer, the call returns the size needed including the final null; the second
  // call returns the length without it, and the string is cut to that.
  const DWORD n = GetCurrentDirectoryW(0, nullptr);
  std::wstring saved(n, L'\0');
  saved.resize(GetCurrentDirectoryW(n, saved.data()));
  // The relative destinations below resolve against the working directory, so it is moved into the
  // temporary folder to keep anything made by mistake inside it.
  ASSERT_TRUE(SetCurrentDirectoryW(to_utf16(temp.plain()).c_str()));
  const std::string here = temp.plain() + "\\";
  // Each pair holds the destination as given and the path the error must name. That path ends at
  // the device: "CON\dentro" is reported as "CON", while "nuevo\NUL" is reported whole.
  const std::pair<std::string, std::string> cases[] = {
      {"NUL", here + "NUL"},
      {"CON", here + "CON"},
      {"com1", here + "com1"},
      {"NUL:", here + "NUL:"},
      {"aux.txt", here + "aux.txt"},
      {"nuevo\\NUL", here + "nuevo\\NUL"},
      {here + "x\\NUL", here + "x\\NUL"},
      {here + "CON\\dentro", here + "CON"},
      {here + "nul.tar.gz", here + "nul.tar.gz"},
  };
  for (const auto& [destination, refused] : cases) {
    auto job = run_job("copy", {temp.plain() + "\\origen\\a.txt"}, destination);
    // The whole transcript is compared, so a line about the source or a second end would fail too.
    EXPECT_EQ(job.sink->transcript(),
              (Lines{"log: Calculando tamano total...", "progress: Calculando tamano total...",
                     "log: Error fatal: " + refused + ": el nombre no es valido en este sistema", "finished: false"}))
        << destination;
  }
  // The directory belongs to the whole process and Windows will not delete a folder in use as one,
  // so it must be put back. The loop above uses only EXPECT; an ASSERT there could leave the test
  // before this line.
  SetCurrentDirectoryW(saved.c_str());
  // Only the source folder is left, so the parents "nuevo" and "x" were not made either.
  EXPECT_EQ(names_in(temp.path()), (Lines{"origen"}));
}

}  // namespace
}  // namespace ondaria
