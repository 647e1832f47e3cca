// The delete job on real trees: what goes, what stays, and what it says.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stop_token>
#include <string>
#include <vector>

#include "app/measure_sources.hpp"
#include "app/start_operation.hpp"
#include "ops/deletion_refusal.hpp"
#include "ops/run_operation.hpp"
#include "support/run_job.hpp"
#include "support/temp_dir.hpp"
#include "support/unprivileged.hpp"

namespace ondaria {
namespace {

namespace fsys = std::filesystem;
using testing_support::read_text;
using testing_support::RecordingApp;
using testing_support::run_job;
using testing_support::TempDir;
using testing_support::write_text;

OperationRequest deletion(std::vector<std::string> sources) { return OperationRequest{"delete", std::move(sources), ""}; }

bool has_line(const RecordingApp& job, const std::string& line) {
  const auto logs = job.sink->logs();
  return std::ranges::find(logs, line) != logs.end();
}

std::vector<std::string> lines_starting(const RecordingApp& job, std::string_view start) {
  std::vector<std::string> found;
  for (const auto& line : job.sink->logs())
    if (line.starts_with(start)) found.push_back(line);
  std::ranges::sort(found);
  return found;
}

TEST(DeleteJob, RemovesTheTreeAndSaysEachFile) {
  TempDir t;
  write_text(t / "Arbol/a.txt", "aa");
  write_text(t / "Arbol/sub/b.txt", "bbb");
  fsys::create_directories(t / "Arbol/vacia");
  write_text(t / "suelto.bin", "12345");
  auto job = run_job(deletion({t / "Arbol", t / "suelto.bin"}));
  EXPECT_FALSE(fsys::exists(t / "Arbol"));
  EXPECT_FALSE(fsys::exists(t / "suelto.bin"));
  EXPECT_EQ(lines_starting(job, "Eliminado: "),
            (std::vector<std::string>{"Eliminado: a.txt", "Eliminado: b.txt", "Eliminado: suelto.bin"}));
  const auto logs = job.sink->logs();
  EXPECT_EQ(logs.front(), "Calculando tamano total...");
  EXPECT_EQ(logs.back(), "Operacion completada. Exitos: 2, Errores: 0.");
  EXPECT_EQ(job.sink->finished(), std::vector<bool>{true});
  // The closing event counts the files removed and their bytes.
  EXPECT_EQ(job.sink->events().back().payload, R"({"success":true,"files":3,"bytes":10,"verified":0,"failed":[]})");
  // The bar goes by entries: 3 files and 3 folders, the last at 100.
  const auto texts = job.sink->progress_texts();
  EXPECT_NE(std::ranges::find(texts, "Eliminando: sub"), texts.end());
  EXPECT_EQ(texts.back(), "Completado");
  EXPECT_DOUBLE_EQ(job.sink->progress_percents().back(), 100.0);
}

// A link inside the tree goes as a link; the folder and file it points to,
// outside the tree, stay whole. A top-level link removes the link only.
TEST(DeleteJob, LinksGoAsLinksAndWhatTheyPointToStays) {
  TempDir t;
  write_text(t / "fuera/guardado.txt", "keep");
  write_text(t / "fuera2/otro.txt", "keep2");
  write_text(t / "Arbol/a.txt", "a");
  fsys::create_directory_symlink(t / "fuera", t / "Arbol/enlace");
  fsys::create_symlink(t / "fuera/guardado.txt", t / "Arbol/enlace_archivo");
  fsys::create_symlink(t / "no-existe", t / "Arbol/roto");
  fsys::create_directory_symlink(t / "fuera2", t / "enlace_arriba");
  auto job = run_job(deletion({t / "Arbol", t / "enlace_arriba"}));
  EXPECT_EQ(job.sink->finished(), std::vector<bool>{true}) << testing::PrintToString(job.sink->logs());
  EXPECT_FALSE(fsys::exists(fsys::symlink_status(t / "Arbol")));
  EXPECT_FALSE(fsys::exists(fsys::symlink_status(t / "enlace_arriba")));
  EXPECT_EQ(read_text(t / "fuera/guardado.txt"), "keep");
  EXPECT_EQ(read_text(t / "fuera2/otro.txt"), "keep2");
  EXPECT_EQ(lines_starting(job, "Eliminado: "), std::vector<std::string>{"Eliminado: a.txt"});
}

// A folder the listing saw, swapped for a link to a folder outside before
// the walk reaches it: the link goes, the folder it points to stays whole.
TEST(DeleteJob, FolderSwappedForALinkMidDeleteLeavesItsTargetWhole) {
  TempDir t;
  write_text(t / "fuera/guardado.txt", "keep");
  write_text(t / "fuera/dentro/mas.txt", "keep too");
  write_text(t / "Arbol/sub/b.txt", "b");
  write_text(t / "Arbol/z.txt", "z");
  JobSeams seams;
  bool swapped = false;
  seams.after_listing = [&](const std::string& folder) {
    if (swapped || folder != t / "Arbol") return;
    swapped = true;
    fsys::remove_all(t / "Arbol/sub");
    fsys::create_directory_symlink(t / "fuera", t / "Arbol/sub");
  };
  auto job = run_job(deletion({t / "Arbol"}), seams);
  ASSERT_TRUE(swapped);
  EXPECT_EQ(job.sink->finished(), std::vector<bool>{true}) << testing::PrintToString(job.sink->logs());
  EXPECT_FALSE(fsys::exists(fsys::symlink_status(t / "Arbol")));
  EXPECT_EQ(read_text(t / "fuera/guardado.txt"), "keep");
  EXPECT_EQ(read_text(t / "fuera/dentro/mas.txt"), "keep too");
}

// Thousands of levels: the walk keeps no stack frame or descriptor per level.
TEST(DeleteJob, DeepTreeGoesWhole) {
  TempDir t;
  std::string deep = t / "Hondo";
  fsys::create_directory(deep);
  // Built relative to the last folder: a whole path of this depth is far past PATH_MAX.
  const auto before = fsys::current_path();
  fsys::current_path(deep);
  constexpr int kLevels = 3000;
  for (int i = 0; i < kLevels; ++i) {
    ASSERT_EQ(::mkdir("d", 0755), 0);
    ASSERT_EQ(::chdir("d"), 0);
  }
  std::ofstream("f.txt") << "fondo";
  fsys::current_path(before);
  auto job = run_job(deletion({deep}));
  EXPECT_EQ(job.sink->finished(), std::vector<bool>{true}) << testing::PrintToString(job.sink->logs());
  EXPECT_FALSE(fsys::exists(deep));
  EXPECT_TRUE(has_line(job, "Eliminado: f.txt"));
}

// Read-only files and folders go too. Run as an ordinary user: root would
// not be refused anything.
TEST(DeleteJob, ReadOnlyEntriesGoToo) {
  TempDir t;
  testing_support::open_to_everyone(t.path());
  const std::string top = t / "Protegido";
  const auto lines = testing_support::run_unprivileged([&]() -> std::vector<std::string> {
    write_text(top + "/solo/leer.txt", "r");
    write_text(top + "/leer.txt", "r");
    ::chmod((top + "/solo/leer.txt").c_str(), 0444);
    ::chmod((top + "/leer.txt").c_str(), 0444);
    ::chmod((top + "/solo").c_str(), 0555);
    ::chmod(top.c_str(), 0555);
    auto job = run_job(deletion({top}));
    std::vector<std::string> out = job.sink->logs();
    out.push_back(fsys::exists(top) ? "left" : "gone");
    return out;
  });
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "gone") << testing::PrintToString(lines);
  EXPECT_NE(std::ranges::find(lines, "Operacion completada. Exitos: 1, Errores: 0."), lines.end());
}

// An entry that cannot go fails alone: said with its path, the rest goes,
// and the folders holding it stay. A folder of another owner that this user
// may read but not write holds such a file (on Windows: a file in use).
TEST(DeleteJob, AnEntryThatCannotGoFailsAloneAndTheRestGoes) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs a folder of another owner";
  TempDir t;
  testing_support::open_to_everyone(t.path());
  const std::string top = t / "Mixto";
  write_text(top + "/bloqueada/x.txt", "x");  // root's, 0755: nobody lists it and removes nothing in it
  ::chmod(top.c_str(), 0777);
  const auto lines = testing_support::run_unprivileged([&]() -> std::vector<std::string> {
    write_text(top + "/a.txt", "a");
    write_text(top + "/z/z.txt", "z");
    auto job = run_job(deletion({top}));
    std::vector<std::string> out = job.sink->logs();
    out.push_back(fsys::exists(top + "/a.txt") ? "a stays" : "a gone");
    out.push_back(fsys::exists(top + "/z") ? "z stays" : "z gone");
    out.push_back(fsys::exists(top + "/bloqueada/x.txt") ? "x stays" : "x gone");
    return out;
  });
  EXPECT_NE(std::ranges::find(lines, "a gone"), lines.end()) << testing::PrintToString(lines);
  EXPECT_NE(std::ranges::find(lines, "z gone"), lines.end());
  EXPECT_NE(std::ranges::find(lines, "x stays"), lines.end());
  EXPECT_NE(std::ranges::find(lines, "Error procesando Mixto: bloqueada/x.txt: Permission denied (os error 13)"),
            lines.end())
      << testing::PrintToString(lines);
  EXPECT_NE(std::ranges::find(lines, "Operacion completada. Exitos: 0, Errores: 1."), lines.end());
}

// Folders standing in for the home folder and the program's folder (never
// the real ones), and folders above them, are refused whole.
TEST(DeleteJob, HomeProgramFolderAndFoldersAboveAreRefusedWhole) {
  TempDir t;
  write_text(t / "casa/usuario/doc.txt", "d");
  write_text(t / "prog/bin/ondaria", "p");
  write_text(t / "libre/x.txt", "x");
  JobSeams seams;
  seams.home_folder = t / "casa/usuario";
  seams.program_folder = t / "prog/bin";
  auto job = run_job(deletion({t / "casa/usuario", t / "casa", t / "prog/bin", t / "prog", t / "libre"}), seams);
  EXPECT_EQ(lines_starting(job, "Error procesando "),
            (std::vector<std::string>{
                "Error procesando bin: " + std::string(kRefusedProgram),
                "Error procesando casa: " + std::string(kRefusedHome),
                "Error procesando prog: " + std::string(kRefusedProgram),
                "Error procesando usuario: " + std::string(kRefusedHome),
            }));
  EXPECT_EQ(read_text(t / "casa/usuario/doc.txt"), "d");
  EXPECT_EQ(read_text(t / "prog/bin/ondaria"), "p");
  EXPECT_FALSE(fsys::exists(t / "libre"));
  EXPECT_TRUE(has_line(job, "Operacion completada. Exitos: 1, Errores: 4."));
}

// The rule itself on identities made up for it: no real root or home is
// ever named.
TEST(DeletionRefusal, RootsHomeAndProgramFolders) {
  const fs::FileIdentity root{1, 0, 2}, home_parent{1, 0, 10}, home{1, 0, 11}, inside_home{1, 0, 12},
      program{1, 0, 20}, other{1, 0, 30}, mounted{7, 0, 2};
  const ProtectedFolders kept{{home, home_parent, root}, {program, root}};
  struct Case {
    std::vector<fs::FileIdentity> chain;
    std::optional<DeletionRefusal> refusal;
  };
  const Case cases[] = {
      {{root}, DeletionRefusal::root},
      {{}, DeletionRefusal::root},
      {{mounted, other, root}, DeletionRefusal::root},  // a mount point: another volume than its parent
      {{home, home_parent, root}, DeletionRefusal::home},
      {{home_parent, root}, DeletionRefusal::home},
      {{inside_home, home, home_parent, root}, std::nullopt},
      {{program, root}, DeletionRefusal::program},
      {{other, root}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(deletion_refusal(c.chain, kept), c.refusal) << c.chain.size();
}

// A stop between entries: what went is gone, the rest is a whole tree.
TEST(DeleteJob, StopEndsBetweenEntries) {
  TempDir t;
  write_text(t / "Arbol/a/1.txt", "1");
  write_text(t / "Arbol/b/2.txt", "2");
  std::stop_source stop;
  JobSeams seams;
  int listed = 0;
  seams.after_listing = [&](const std::string&) {
    if (++listed == 2) stop.request_stop();  // the first subfolder listed, none of it removed yet
  };
  RecordingApp job;
  run_operation(job.handle, deletion({t / "Arbol"}), JobControls{stop.get_token(), {}, seams});
  const auto logs = job.sink->logs();
  EXPECT_TRUE(has_line(job, "Operacion detenida por el usuario.")) << testing::PrintToString(logs);
  EXPECT_EQ(logs.back(), "Operacion completada. Exitos: 0, Errores: 0.");
  EXPECT_EQ(job.sink->finished(), std::vector<bool>{false});
  EXPECT_EQ(read_text(t / "Arbol/a/1.txt"), "1");
  EXPECT_EQ(read_text(t / "Arbol/b/2.txt"), "2");
}

TEST(MeasureSources, CountsWithoutFollowing) {
  TempDir t;
  write_text(t / "A/x.txt", "123");
  write_text(t / "A/sub/y.txt", "45");
  fsys::create_directories(t / "A/vacia");
  write_text(t / "fuera/grande.bin", std::string(1000, 'g'));
  fsys::create_directory_symlink(t / "fuera", t / "A/enlace");
  ASSERT_EQ(::mkfifo((t / "A/tuberia").c_str(), 0600), 0);
  write_text(t / "suelto.txt", "abcd");
  fsys::create_symlink(t / "suelto.txt", t / "enlace_arriba");
  auto counts = measure_sources({t / "A", t / "suelto.txt", t / "enlace_arriba"});
  ASSERT_TRUE(counts) << counts.error();
  EXPECT_EQ(to_json(*counts).dump(), R"({"files":3,"folders":3,"bytes":9,"links":2,"special":1})");
  auto missing = measure_sources({t / "no-esta"});
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().starts_with(t / "no-esta" + ": ")) << missing.error();
}

// Only jobs that write somewhere need a destination; the others keep their checks and texts.
TEST(DeleteJob, BlankDestinationOnlyForDeleteAndScan) {
  struct Case {
    std::string operation;
    std::string destination;
    std::string refusal;  // empty: accepted
  };
  const Case cases[] = {
      {"delete", "", ""},
      {"scan", "  ", ""},
      {"copy", "", "No se ha definido un destino."},
      {"move", " ", "No se ha definido un destino."},
      {"extract", "", "No se ha definido un destino."},
      {"borrar", "", "No se ha definido un destino."},
      {"borrar", "/x", "Operacion no soportada: borrar"},
  };
  for (const auto& c : cases) {
    auto checked = check_operation_request(OperationRequest{c.operation, {"/x"}, c.destination});
    EXPECT_EQ(checked ? std::string() : checked.error(), c.refusal) << c.operation;
  }
}

}  // namespace
}  // namespace ondaria
