// Copy and move cases that need POSIX: links, permissions enforced for an
// ordinary user, and trees deeper than a single path argument allows.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ops/operation_steps.hpp"
#include "platform/fs.hpp"
#include "support/new_file.hpp"
#include "support/run_job.hpp"
#include "support/temp_dir.hpp"
#include "support/unprivileged.hpp"
#include "support/zip_fixture.hpp"

namespace ondaria {
namespace {

using testing_support::open_to_everyone;
using testing_support::read_text;
using testing_support::run_job;
using testing_support::run_unprivileged;
using testing_support::TempDir;
using testing_support::write_text;
using Lines = std::vector<std::string>;
namespace stdfs = std::filesystem;

// Each log line with the kind it was sent with, "kind: message".
Lines kinds_and_lines(const testing_support::RecordingSink& sink) {
  Lines out;
  for (const auto& event : sink.events()) {
    // The sink records other events too, and only log events are sure to be wanted here, so the
    // rest are passed over before their payload is parsed.
    if (event.name != kLogEvent) continue;
    const auto payload = nlohmann::json::parse(event.payload);
    out.push_back(payload["kind"].get<std::string>() + ": " + payload["message"].get<std::string>());
  }
  return out;
}

TEST(CopyMovePosix, LinksInsideFoldersAreSkippedWithALineEachAndNeverMeasured) {
  TempDir t;
  write_text(t / "outside/big.bin", std::string(1000, 'x'));
  write_text(t / "src/F/a.txt", "abc");
  stdfs::create_directory_symlink(t / "outside", t / "src/F/to_outside");
  stdfs::create_symlink(t / "outside/big.bin", t / "src/F/file_link");
  // The link points at its own parent folder, so a walk that followed it would meet F inside F
  // again and again.
  stdfs::create_directory_symlink(t / "src/F", t / "src/F/loop");  // would make a following walk endless

  stdfs::create_directories(t / "src/F/sub");
  // The target does not exist, so the link has to be recognised from the entry itself; following
  // it would find nothing.
  stdfs::create_symlink("nowhere", t / "src/F/sub/dangling");

  // Only the 3 bytes of a.txt count. Following to_outside or file_link would add the 1000 bytes of
  // big.bin.
  EXPECT_EQ(measure_source(t / "src/F", OperationKind::copy, OemCodePage::cp437)->bytes, 3u);
  auto job = run_job("copy", {t / "src/F"}, t / "dest");
  Lines lines = kinds_and_lines(*job.sink);
  // Two size lines, one copied file, four links and the summary. The exact count also guards the
  // sort below, which needs at least three lines.
  ASSERT_EQ(lines.size(), 8u);
  // The folder's own entries come in the order the system lists them.
  std::sort(lines.begin() + 2, lines.end() - 1);
  // The sort leaves the two size lines and the summary in place, so their positions are still
  // checked. A link in a subfolder is named by its path from the source folder, as in
  // sub/dangling.
  EXPECT_EQ(lines, (Lines{"info: Calculando tamano total...", "info: Tamano total a procesar: 0.00 MB",
                          "item: Procesado: a.txt", "link: Enlace omitido (no se copian enlaces): file_link",
                          "link: Enlace omitido (no se copian enlaces): loop",
                          "link: Enlace omitido (no se copian enlaces): sub/dangling",
                          "link: Enlace omitido (no se copian enlaces): to_outside",
                          "summary: Operacion completada. Exitos: 1, Errores: 0."}));
  // Skipped links are not errors: the job ends once, as a success.
  EXPECT_EQ(job.sink->finished(), std::vector<bool>{true});
  EXPECT_EQ(read_text(t / "dest/F/a.txt"), "abc");
  // symlink_status looks at the link itself. A plain exists would follow it and miss a copied link
  // whose target is gone.
  EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(t / "dest/F/to_outside")));
  EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(t / "dest/F/file_link")));
  EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(t / "dest/F/loop")));
}

// FIFOs, sockets and devices are not copied either (a read would block or
// never end), each with its own line; at the top level too.
TEST(CopyMovePosix, SpecialFilesAreSkippedWithALineEach) {
  TempDir t;
  write_text(t / "src/F/a.txt", "abc");
  ASSERT_EQ(::mkfifo((t / "src/F/tuberia").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((t / "src/suelta").c_str(), 0600), 0);
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = t / "src/F/enchufe";
  // Strictly less, so that a zero byte from the cleared address is left after the path. A long
  // temporary folder fails here instead of overrunning the array.
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::copy(socket_path.begin(), socket_path.end(), address.sun_path);
  // Binding is what creates the socket's entry in the folder.
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  auto job = run_job("copy", {t / "src/F", t / "src/suelta"}, t / "dest");
  ::close(sock);
  Lines lines = kinds_and_lines(*job.sink);
  ASSERT_EQ(lines.size(), 7u);
  // Sorts only the three lines that come from inside F. The line for suelta belongs to the second
  // source, so it must stay after them.
  std::sort(lines.begin() + 2, lines.begin() + 5);
  const std::string special = "special: Elemento especial omitido (no se copian tuberias, sockets ni dispositivos): ";
  // Exitos is 2 because a source that is itself a skipped FIFO still counts as a success, next to
  // F.
  EXPECT_EQ(lines, (Lines{"info: Calculando tamano total...", "info: Tamano total a procesar: 0.00 MB",
                          "item: Procesado: a.txt", special + "enchufe", special + "tuberia", special + "suelta",
                          "summary: Operacion completada. Exitos: 2, Errores: 0."}));
  // The whole tree is compared, so not even an empty file may stand in for a skipped entry.
  EXPECT_EQ(testing_zip::list_tree(t / "dest"), (Lines{"F/", "F/a.txt"}));
}

TEST(CopyMovePosix, AMovedFolderHoldingLinksStaysWithThemAndCountsAsAnError) {
  TempDir t;
  write_text(t / "keep/target.txt", "mine");
  write_text(t / "src/F/a.txt", "a");
  write_text(t / "src/F/clean/b.txt", "b");
  write_text(t / "src/F/linked/c.txt", "c");
  stdfs::create_symlink(t / "keep/target.txt", t / "src/F/linked/l");
  auto job = run_job("move", {t / "src/F"}, t / "dest");

  const Lines logs = job.sink->logs();
  ASSERT_GE(logs.size(), 2u);
  // The folder's error comes after its walk, just before the summary, since the links it holds are
  // counted on the way.
  EXPECT_EQ(logs[logs.size() - 2],
            "Error procesando F: la carpeta se deja en el origen porque contiene 1 enlace o elemento especial que no "
            "se mueve");
  EXPECT_NE(std::find(logs.begin(), logs.end(), "Enlace omitido (no se copian enlaces): linked/l"), logs.end());
  EXPECT_EQ(logs.back(), "Operacion completada. Exitos: 0, Errores: 1.");
  // Everything else moved; the link stays with the folders that hold it.
  for (const char* moved : {"a.txt", "clean/b.txt", "linked/c.txt"}) {
    EXPECT_TRUE(stdfs::exists(t / (std::string("dest/F/") + moved))) << moved;
    EXPECT_FALSE(stdfs::exists(t / (std::string("src/F/") + moved))) << moved;
  }
  // A subfolder emptied by the move is removed, even though its parent F has to stay for the link
  // in linked.
  EXPECT_FALSE(stdfs::exists(t / "src/F/clean"));
  EXPECT_TRUE(stdfs::is_symlink(t / "src/F/linked/l"));
  // Reading through the link shows that it still resolves and that the file it points to was not
  // moved.
  EXPECT_EQ(read_text(t / "src/F/linked/l"), "mine");
}

TEST(CopyMovePosix, DestinationReachedThroughALinkIsStillInsideTheSource) {
  TempDir t;
  write_text(t / "src/F/a.txt", "a");
  // The destination's text does not begin with the source's path, so comparing the two as strings
  // would not notice that alias/sub lies inside F.
  stdfs::create_directory_symlink(t / "src/F", t / "alias");
  for (const std::string op : {"copy", "move"}) {
    auto job = run_job(op, {t / "src/F"}, t / "alias/sub");
    // Index 2 is the first line after the two size lines, so the refusal comes before any file is
    // reported as processed.
    EXPECT_EQ(job.sink->logs()[2], "Error procesando F: el destino esta dentro del origen") << op;
  }
  // A destination folder that is a link back to the source, met inside the walk.
  write_text(t / "src2/G/b.txt", "b");
  stdfs::create_directories(t / "dest");
  // The destination itself is outside the source; only dest/G, where the folder would land, leads
  // back to it.
  stdfs::create_directory_symlink(t / "src2/G", t / "dest/G");
  auto job = run_job("copy", {t / "src2/G"}, t / "dest");
  EXPECT_EQ(job.sink->logs()[2], "Error procesando G: el destino coincide con el origen");
  // Opening the target for writing would have emptied the source, since both paths name the same
  // file.
  EXPECT_EQ(read_text(t / "src2/G/b.txt"), "b");
}

// Root ignores permission bits: these jobs run as an ordinary user.
TEST(CopyMovePosix, PermissionDeniedCasesFailForReal) {
  TempDir t;
  // The ordinary user must be able to enter the temporary folder and create dest in it.
  open_to_everyone(t.path());
  write_text(t / "src/F/ok.txt", "ok");
  write_text(t / "src/F/secret.txt", "s");
  ::chmod((t / "src/F/secret.txt").c_str(), 0);  // unreadable to anyone but root
  write_text(t / "src/good.txt", "g");
  write_text(t / "dest2/good.txt", "old");
  ::chmod((t / "dest2/good.txt").c_str(), 0444);  // read-only existing target
  // Only the folders are opened up, so the denials come from the two files' own modes and not from
  // the way to them.
  for (const char* folder : {"src", "src/F", "dest2"}) open_to_everyone(t / folder);

  const Lines lines = run_unprivileged([&] {
    Lines out;
    for (const auto& line : run_job("copy", {t / "src/F"}, t / "dest").sink->logs()) out.push_back(line);
    // Separates the two jobs' lines, which come back as a single list.
    out.push_back("--");
    for (const auto& line : run_job("copy", {t / "src/good.txt"}, t / "dest2").sink->logs()) out.push_back(line);
    return out;
  });
  ASSERT_FALSE(lines.empty());
  // A first line starting with "!" is not taken as job output; the test stops and shows it.
  ASSERT_NE(lines[0][0], '!') << lines[0];
  const auto split = std::find(lines.begin(), lines.end(), "--");
  ASSERT_NE(split, lines.end());
  const Lines folder_job(lines.begin(), split), file_job(split + 1, lines.end());
  // One unreadable file makes the whole source F an error, so Exitos is 0 although ok.txt can be
  // read.
  EXPECT_EQ(folder_job.back(), "Operacion completada. Exitos: 0, Errores: 1.");
  EXPECT_NE(std::find(folder_job.begin(), folder_job.end(),
                      "Error procesando F: secret.txt: Permission denied (os error 13)"),
            folder_job.end());
  EXPECT_EQ(file_job, (Lines{"Calculando tamano total...", "Tamano total a procesar: 0.00 MB",
                             "Error procesando good.txt: Permission denied (os error 13)",
                             "Operacion completada. Exitos: 0, Errores: 1."}));
  // The refused copy must leave the old target as it was, neither emptied nor replaced.
  EXPECT_EQ(read_text(t / "dest2/good.txt"), "old");
}

// The size pass still ends the job at what it cannot read, and says which
// folder that was before the system's text.
TEST(CopyMovePosix, AnUnreadableFolderInTheSizePassIsNamed) {
  TempDir t;
  open_to_everyone(t.path());
  write_text(t / "src/F/a.txt", "a");
  write_text(t / "src/F/cerrada/b.txt", "b");
  // cerrada is left out, as it is closed next; its parents must be open so that the walk gets as
  // far as it.
  for (const char* folder : {"src", "src/F"}) open_to_everyone(t / folder);
  ::chmod((t / "src/F/cerrada").c_str(), 0);
  const Lines lines = run_unprivileged([&] { return run_job("copy", {t / "src/F"}, t / "dest").sink->logs(); });
  ::chmod((t / "src/F/cerrada").c_str(), 0755);
  // The whole log is three lines: with no total and no summary, the job ended before copying
  // anything.
  EXPECT_EQ(lines, (Lines{"Calculando tamano total...", "Error: no se pudo leer " + (t / "src/F/cerrada"),
                          "Error fatal: Permission denied (os error 13)"}));
}

// Deeper than any single path argument: copied, measured and moved without
// running out of stack or descriptors.
TEST(CopyMovePosix, TwoThousandLevelsDeep) {
  TempDir t;
  std::string relative;
  // Six characters a level make 12000 for 2000 levels, while each single name stays short.
  for (int i = 0; i < 2000; ++i) relative += "/nivel";
  const std::string deep = t.path() + "/src/Arbol" + relative;
  ASSERT_GT(deep.size(), static_cast<std::size_t>(PATH_MAX));
  // The project's own fs is used for the deep paths, because a system call given the whole path at
  // once would refuse its length.
  ASSERT_TRUE(fs::create_folders(deep));
  {
    // The inner block ends the file object's life before the tree is measured and copied.
    auto out = testing_support::create_or_truncate(deep + "/hoja.txt");
    ASSERT_TRUE(out);
    const std::string text = "fondo";
    ASSERT_TRUE(out->write(std::as_bytes(std::span(text.data(), text.size()))));
  }
  EXPECT_EQ(measure_source(t / "src/Arbol", OperationKind::copy, OemCodePage::cp437)->bytes, 5u);

  // The copy has to run first, since the move takes src/Arbol away.
  auto copy = run_job("copy", {t / "src/Arbol"}, t / "copia");
  EXPECT_EQ(copy.sink->logs().back(), "Operacion completada. Exitos: 1, Errores: 0.");
  // The size is read at the deepest level, so a tree cut short on the way down would not pass.
  EXPECT_EQ(fs::attributes(t.path() + "/copia/Arbol" + relative + "/hoja.txt")->size, 5u);

  auto move = run_job("move", {t / "src/Arbol"}, t / "movido");
  EXPECT_EQ(move.sink->logs().back(), "Operacion completada. Exitos: 1, Errores: 0.");
  EXPECT_EQ(fs::attributes(t.path() + "/movido/Arbol" + relative + "/hoja.txt")->size, 5u);
  // The path to the top folder is short, so the standard library can check it; its absence means
  // that all the levels below were removed too.
  EXPECT_FALSE(stdfs::exists(t / "src/Arbol"));
}

}  // namespace
}  // namespace ondaria
