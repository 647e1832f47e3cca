// Archives inside whole jobs: which files are extracted, what the size pass
// refuses, and how a damaged archive counts.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/target_tree.hpp"
#include "support/run_job.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_fixture.hpp"

namespace ondaria {
namespace {

using testing_support::read_text;
using testing_support::run_job;
using testing_support::run_job_on_one_thread;
using testing_support::TempDir;
using testing_support::write_text;
using namespace testing_zip;
using Lines = std::vector<std::string>;

// A transcript that reaches the size pass opens with these two, in this order; the tests that
// compare a whole transcript put them first.
const std::string kMeasureLog = "log: Calculando tamano total...";
const std::string kMeasureProgress = "progress: Calculando tamano total...";

std::string one_file_zip(const std::string& name, const std::string& data) {
  return make_zip({{.name = name, .data = data}});
}

// The last extension decides, whatever its case, and neither the contents nor the file's place in
// a folder changes that. Each file here breaks one simpler rule: matching only lower case,
// sniffing the bytes, or searching for ".zip" anywhere in the name.
TEST(ZipJob, ArchivesAreRecognisedByNameAlone) {
  TempDir t;
  write_text(t / "src/Fotos.ZIP", one_file_zip("f.txt", "F"));
  // Not "fotos.zip": on Windows its folder would be Fotos's own.
  write_text(t / "src/otra/album.zip", one_file_zip("g.txt", "G"));
  // Only the last extension is dropped for the output folder, so this one unpacks into "a.b/" and
  // not "a/".
  write_text(t / "src/a.b.Zip", one_file_zip("h.txt", "H"));
  // These are the bytes of a real archive, so a check of the contents would unpack both files
  // below; they must arrive unchanged.
  const std::string zipx = one_file_zip("z.txt", "Z");
  write_text(t / "src/fotos.zipx", zipx);
  write_text(t / "src/fotos.zip.bak", zipx);
  // Nothing stands before the extension, so this counts as a plain file. Taken for an archive, its
  // text would end the job in the size pass, as texto.zip does in a later test.
  write_text(t / "src/.zip", "not an archive, and not named as one");
  write_text(t / "src/x.zip/dentro.txt", "a folder named like an archive is walked");
  // An archive met while walking a folder is unpacked where it lies: x.zip/y.zip becomes x.zip/y/,
  // and y.zip itself is not copied.
  write_text(t / "src/x.zip/y.zip", one_file_zip("y.txt", "Y"));

  auto job = run_job("extract",
                     {t / "src/Fotos.ZIP", t / "src/otra/album.zip", t / "src/a.b.Zip", t / "src/fotos.zipx",
                      t / "src/fotos.zip.bak", t / "src/.zip", t / "src/x.zip"},
                     t / "dest");
  EXPECT_EQ(job.sink->finished(), std::vector<bool>{true});
  EXPECT_EQ(list_tree(t / "dest"),
            (Lines{".zip", "Fotos/", "Fotos/f.txt", "a.b/", "a.b/h.txt", "album/", "album/g.txt", "fotos.zip.bak",
                   "fotos.zipx", "x.zip/", "x.zip/dentro.txt", "x.zip/y/", "x.zip/y/y.txt"}));
  EXPECT_EQ(read_text(t / "dest/fotos.zipx"), zipx);
  const auto logs = job.sink->logs();
  // Successes count sources, not files: seven were given, and y.zip inside x.zip adds none.
  EXPECT_EQ(logs.back(), "Operacion completada. Exitos: 7, Errores: 0.");
  EXPECT_NE(std::find(logs.begin(), logs.end(), "Descomprimiendo archivo: y.zip"), logs.end());
}

// Under extract the user asked to unpack: a file that is no archive by name
// is copied, and the log says so right before it is.
TEST(ZipJob, AFileThatIsNoArchiveIsSaidToBeCopiedFirst) {
  TempDir t;
  write_text(t / "notas.txt", "hola");
  write_text(t / "F/a.txt", "a");
  write_text(t / "F/x.zip", one_file_zip("dentro.txt", "dentro"));
  write_text(t / "kept/notas.txt", "mine");
  const std::string announced = "No es un archivo ZIP; se copia: ";
  // Each case has a destination of its own, so no run meets files left by another; only "kept"
  // starts with a file already there.
  struct Case {
    std::string name;
    OperationRequest request;
    Lines copied;  // the files said to be copied, in the order said
  };
  const Case cases[] = {
      {"one file", {"extract", {t / "notas.txt"}, t / "dest1"}, {"notas.txt"}},
      {"a folder of a file and an archive", {"extract", {t / "F"}, t / "dest2"}, {"a.txt"}},
      {"under copy, nothing to say", {"copy", {t / "notas.txt"}, t / "dest3"}, {}},
      // A file kept as asked is not copied at all.
      {"kept", {"extract", {t / "notas.txt"}, t / "kept", OnExisting::skip}, {}},
  };
  for (const auto& c : cases) {
    auto job = run_job(c.request);
    const Lines logs = job.sink->logs();
    Lines said;
    // Each announcement must be followed directly by the "Procesado" line of the same file, so the
    // pair is checked by index and not just by presence.
    for (std::size_t i = 0; i < logs.size(); ++i) {
      if (!logs[i].starts_with(announced)) continue;
      const std::string name = logs[i].substr(announced.size());
      said.push_back(name);
      // Stops the test before logs[i + 1] is read past the end, should an announcement be the last
      // line.
      ASSERT_LT(i + 1, logs.size()) << c.name;
      EXPECT_EQ(logs[i + 1], "Procesado: " + name) << c.name;
    }
    // For the cases that expect no announcement the loop checks nothing, so this comparison is
    // what proves the silence.
    EXPECT_EQ(said, c.copied) << c.name;
    EXPECT_EQ(job.sink->finished(), std::vector<bool>{true}) << c.name;
  }
  // x.zip in the same folder was unpacked, which is why only a.txt was announced above.
  EXPECT_EQ(read_text(t / "dest2/F/x/dentro.txt"), "dentro");
  EXPECT_EQ(read_text(t / "kept/notas.txt"), "mine");
  // The line has a kind of its own, which the page counts as a copy.
  auto job = run_job("extract", {t / "notas.txt"}, t / "dest4");
  const auto events = job.sink->events();
  const auto line = std::ranges::find_if(
      events, [&](const auto& e) { return e.payload.find(announced + "notas.txt") != std::string::npos; });
  ASSERT_NE(line, events.end());
  EXPECT_NE(line->payload.find(R"("kind":"not_zip")"), std::string::npos) << line->payload;
  EXPECT_EQ(read_text(t / "dest4/notas.txt"), "hola");
}

// Outside extract an archive is a file like any other: it keeps its name and bytes, and no folder
// is made for it.
TEST(ZipJob, CopyAndMoveTakeArchivesByteForByte) {
  TempDir t;
  const std::string bytes = one_file_zip("a.txt", "A");
  write_text(t / "c.zip", bytes);
  write_text(t / "m.zip", bytes);
  auto copied = run_job("copy", {t / "c.zip"}, t / "dest");
  auto moved = run_job("move", {t / "m.zip"}, t / "dest");
  EXPECT_EQ(list_tree(t / "dest"), (Lines{"c.zip", "m.zip"}));
  EXPECT_EQ(read_text(t / "dest/m.zip"), bytes);
  EXPECT_FALSE(std::filesystem::exists(t / "m.zip"));
}

// The size pass reads the archives before anything is written, so one that cannot be unpacked ends
// the job even though bien.txt comes first and is fine. The cases share one destination, and the
// check after the loop shows that none of them created it.
TEST(ZipJob, UnreadableArchivesEndTheJobInTheSizePass) {
  TempDir t;
  write_text(t / "bien.txt", "some bytes");
  write_text(t / "cifrado.zip", make_zip({{.name = "s.txt", .data = "secret", .flags = kFlagEncrypted}}));
  write_text(t / "bzip2.zip", make_zip({{.name = "b.txt", .data = "x", .method = kBzip2, .payload = "BZh9"}}));
  write_text(t / "texto.zip", "plain text named like an archive");
  const std::pair<const char*, const char*> cases[] = {
      {"cifrado.zip", "s.txt: el archivo está cifrado"},
      {"bzip2.zip", "b.txt: formato de compresión no admitido (bzip2)"},
      {"texto.zip", "no es un archivo ZIP o está incompleto"},
  };
  for (const auto& [name, text] : cases) {
    auto job = run_job("extract", {t / "bien.txt", t / name}, t / "dest");
    // The whole transcript is compared, so a total size, a processed file or a closing count would
    // fail the test. The first error line gives the full path, the fatal one only the archive's
    // name and the reason.
    EXPECT_EQ(job.sink->transcript(),
              (Lines{kMeasureLog, kMeasureProgress, "log: Error: no se pudo leer " + (t / name),
                     std::string("log: Error fatal: ") + name + ": " + text, "finished: false"}))
        << name;
  }
  EXPECT_FALSE(std::filesystem::exists(t / "dest"));
}

TEST(ZipJob, DamagedDataFailsOneSourceAndTheJobGoesOn) {
  TempDir t;
  const std::string data(5000, 'd');
  // The data and its size are right and only the stored checksum is off by one, so the size pass
  // accepts the archive and the fault shows when the entry is extracted.
  write_text(t / "roto.zip", make_zip({{.name = "d.bin", .data = data, .crc = crc32_of(data) + 1}}));
  write_text(t / "luego.txt", "after");
  auto job = run_job("extract", {t / "roto.zip", t / "luego.txt"}, t / "dest");
  const auto logs = job.sink->logs();
  EXPECT_NE(std::find(logs.begin(), logs.end(), "Error procesando roto.zip: d.bin: los datos están dañados (CRC)"), logs.end());
  EXPECT_EQ(logs.back(), "Operacion completada. Exitos: 1, Errores: 1.");
  // One failed source makes the whole job finish as false, even with another one done.
  EXPECT_EQ(job.sink->finished(), std::vector<bool>{false});
  // No piece of the damaged entry is left under its name or any other.
  EXPECT_EQ(list_tree(t / "dest"), (std::vector<std::string>{"luego.txt", "roto/"}));
  EXPECT_EQ(read_text(t / "dest/luego.txt"), "after");
}

// A damaged entry fails alone, named below its source: the archive's other
// entries and the folder's other files are still done.
TEST(ZipJob, ADamagedEntryLeavesTheRestOfItsArchiveExtracted) {
  TempDir t;
  const std::string one(3000, '1');
  // Flipping a single bit ensures that the stored checksum differs from the real one.
  const std::string archive = make_zip({{.name = "parte1.txt", .data = one, .crc = crc32_of(one) ^ 4},
                                        {.name = "parte2.txt", .data = "dos"}});
  write_text(t / "x.zip", archive);
  write_text(t / "F/sub/x.zip", archive);
  write_text(t / "F/z.txt", "zeta");
  struct Case {
    std::string source;
    std::string line;
    std::string output;  // where parte2.txt lands, below dest
  };
  // The same archive is given once as the source itself and once two levels below a folder. The
  // error names the source first, then the path below it, if there is one, then the entry. That
  // path is built with below_text, so the test does not spell out its separator.
  const Case cases[] = {
      {t / "x.zip", "Error procesando x.zip: parte1.txt: los datos están dañados (CRC)", "x"},
      {t / "F",
       "Error procesando F: " + fs::TargetTree::below_text(std::vector<std::string>{"sub", "x.zip"}) +
           ": parte1.txt: los datos están dañados (CRC)",
       "F/sub/x"},
  };
  for (const auto& c : cases) {
    TempDir dest;
    auto job = run_job("extract", {c.source}, dest.path());
    const auto logs = job.sink->logs();
    // Exactly one line: the failure is not reported again for the archive or for the folder around
    // it.
    EXPECT_EQ(std::count(logs.begin(), logs.end(), c.line), 1) << c.source;
    // A source with any failed entry counts as an error and not as a success, although parte2.txt
    // was written.
    EXPECT_EQ(logs.back(), "Operacion completada. Exitos: 0, Errores: 1.") << c.source;
    EXPECT_EQ(job.sink->finished(), std::vector<bool>{false}) << c.source;
    EXPECT_EQ(read_text(dest / (c.output + "/parte2.txt")), "dos") << c.source;
    EXPECT_FALSE(std::filesystem::exists(dest / (c.output + "/parte1.txt"))) << c.source;
  }
  // The destinations used in the loop went with their iterations, so the folder is extracted once
  // more to look at the file beside the damaged archive's folder.
  TempDir dest;
  run_job("extract", {t / "F"}, dest.path());
  EXPECT_EQ(read_text(dest / "F/z.txt"), "zeta");
}

// Names that cannot be written fail their entry alone, named as stored with
// the bytes that are no text escaped; the rest of the archive is unpacked.
TEST(ZipJob, AnEntryWithoutAUsableNameFailsAlone) {
  // The last expected line holds the text \xFF\xFE, backslashes included, where the entry's name
  // holds the two raw bytes.
  const struct {
    const char* label;
    FixtureEntry entry;
    std::string line;
  } cases[] = {
      {"named .", {.name = ".", .data = "dot"},
       "Error procesando x.zip: .: el nombre no nombra ningun archivo dentro de la carpeta de salida"},
      {"named ./.", {.name = "./.", .data = "dot"},
       "Error procesando x.zip: ./.: el nombre no nombra ningun archivo dentro de la carpeta de salida"},
      {"marked UTF-8 and not", {.name = "ma\xff\xfeo.txt", .data = "bad", .flags = kFlagUtf8},
       "Error procesando x.zip: ma\\xFF\\xFEo.txt: el nombre no es UTF-8 valido aunque la entrada lo declara"},
  };
  for (const auto& c : cases) {
    TempDir t;
    // The bad entry stands between two good ones, so the tree below shows that work goes on after
    // it as well as before.
    write_text(t / "x.zip", make_zip({{.name = "antes.txt", .data = "a"}, c.entry, {.name = "despues.txt", .data = "d"}}));
    auto job = run_job("extract", {t / "x.zip"}, t / "dest");
    const auto logs = job.sink->logs();
    EXPECT_EQ(std::count(logs.begin(), logs.end(), c.line), 1) << c.label;
    EXPECT_EQ(logs.back(), "Operacion completada. Exitos: 0, Errores: 1.") << c.label;
    EXPECT_EQ(list_tree(t / "dest"), (Lines{"x/", "x/antes.txt", "x/despues.txt"})) << c.label;
  }
}

// A refused entry is logged and skipped without being an error, so the job ends as a success. Its
// bytes stay in the total but are never processed, which leaves the last percentage short of 100.
TEST(ZipJob, RefusedEntriesCountInTheSizePassSoTheEndStaysBelowFull) {
  TempDir t;
  write_text(t / "r.zip", make_zip({{.name = "ok.txt", .data = std::string(300, 'o')},
                                    {.name = "../fuera.txt", .data = std::string(100, 'x')},
                                    {.name = "carpeta/"}}));
  // One thread keeps the order of the events fixed, which comparing the whole transcript needs.
  auto job = run_job_on_one_thread({"extract", {t / "r.zip"}, t / "dest"});
  EXPECT_EQ(job.sink->transcript(),
            (Lines{kMeasureLog, kMeasureProgress, "log: Tamano total a procesar: 0.00 MB",
                   "log: Descomprimiendo archivo: r.zip", "progress: ok.txt", "progress: ok.txt",
                   "log: Entrada ZIP omitida por seguridad: ../fuera.txt", "progress: Completado",
                   "log: Operacion completada. Exitos: 1, Errores: 0.", "finished: true"}));
  // 300 bytes of ok.txt out of 300 + 100 counted: 75 percent. The folder entry adds nothing.
  EXPECT_EQ(job.sink->progress_percents().back(), 75.0);
  // Seen from dest/r, the refused name would have landed here.
  EXPECT_FALSE(std::filesystem::exists(t / "dest/fuera.txt"));
  EXPECT_TRUE(std::filesystem::is_directory(t / "dest/r/carpeta"));
}

}  // namespace
}  // namespace ondaria
