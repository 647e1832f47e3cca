// Jobs tried as a hostile or unlucky user would: links planted in the
// destination, sources changing under a move, jobs racing, odd archive names,
// private files, a disk that fills. Each case checks that nothing appeared
// outside the destination, that every byte the user had is still somewhere,
// and what the job said.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/running_jobs.hpp"
#include "ops/run_operation.hpp"
#include "support/recording_sink.hpp"
#include "support/run_job.hpp"
#include "support/temp_dir.hpp"
#include "support/unprivileged.hpp"
#include "support/zip_fixture.hpp"

namespace ondaria {
namespace {

using testing_support::read_text;
using testing_support::run_in_child;
using testing_support::run_job;
using testing_support::TempDir;
using testing_support::write_text;
using testing_zip::list_tree;
using testing_zip::make_zip;
using Lines = std::vector<std::string>;
namespace stdfs = std::filesystem;

// Reads the entry itself with lstat, so a link reports its own bits and not its target's. The mask
// 07777 drops the file type and keeps the permission, setuid, setgid and sticky bits, so a result
// compares directly with octal such as 0600. If lstat fails, the test is marked failed and the
// zeroed struct yields 0.
mode_t mode_of(const std::string& path) {
  struct stat st{};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Folds seconds and nanoseconds into one number, so a single comparison catches a lost fraction as
// well as a wrong second. The cast comes before the multiplication to keep the product in 64 bits.
std::int64_t mtime_ns(const std::string& path) {
  struct stat st{};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// UTIME_OMIT leaves the access time alone, and AT_SYMLINK_NOFOLLOW sets the time of a link rather
// than of what it points to. A failed ASSERT returns from this helper only; the calling test is
// marked failed but keeps running.
void set_mtime(const std::string& path, std::int64_t seconds, long nanos) {
  const struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), nanos}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// The last two lines of a job: the failing source's line and the summary.
Lines ending(const testing_support::RecordingApp& job) {
  const Lines logs = job.sink->logs();
  // With fewer than two lines, end() - 2 would point before the beginning, so a short log is
  // returned whole and the comparison then shows what was there.
  return logs.size() < 2 ? logs : Lines(logs.end() - 2, logs.end());
}

// One row of the table below. Paths are relative because the temporary folder is made anew for
// each row, after the table is built; the loop joins them to it.
struct LinkCase {
  const char* label;
  std::function<void(const TempDir&)> plant;  // makes the sources and plants the link
  const char* operation;
  Lines sources;
  Lines expected_ending;
};

// Each row plants a link from the destination to the outside folder and runs a job whose natural
// target is that link. The job must fail with the expected text, and the outside folder and the
// sources must look as they did before it ran.
TEST(DataSafetyPosix, LinksBelowTheDestinationAreNeverFollowed) {
  const std::vector<LinkCase> cases = {
      {"a link at a file target",
       [](const TempDir& t) {
         write_text(t / "src/x.txt", "new");
         stdfs::create_directories(t / "dest");
         // The link's target exists here, so a copy that opened dest/x.txt for writing in the
         // ordinary way would replace "precious" with "new".
         stdfs::create_symlink(t / "outside/victim.txt", t / "dest/x.txt");
       },
       "copy", {"src/x.txt"},
       {"Error procesando x.txt: el destino es un enlace y no se sigue",
        "Operacion completada. Exitos: 0, Errores: 1."}},
      {"a link at a folder target",
       [](const TempDir& t) {
         write_text(t / "src/tree/a.txt", "a");
         stdfs::create_directories(t / "dest");
         stdfs::create_directory_symlink(t / "outside", t / "dest/tree");
       },
       "copy", {"src/tree"},
       {"Error procesando tree: el destino es un enlace y no se sigue",
        "Operacion completada. Exitos: 0, Errores: 1."}},
      {"a dangling link",
       [](const TempDir& t) {
         write_text(t / "src/nuevo.txt", "n");
         stdfs::create_directories(t / "dest");
         // outside/nuevo.txt does not exist, so a check that follows links would report the target
         // as free, and a plain create would then make the file outside. The link itself has to be
         // noticed.
         stdfs::create_symlink(t / "outside/nuevo.txt", t / "dest/nuevo.txt");
       },
       "move", {"src/nuevo.txt"},
       {"Error procesando nuevo.txt: el destino es un enlace y no se sigue",
        "Operacion completada. Exitos: 0, Errores: 1."}},
      {"a link deeper in the target tree",
       [](const TempDir& t) {
         write_text(t / "src/tree/sub/a.txt", "a");
         stdfs::create_directories(t / "dest/tree");
         // dest/tree is a real folder and may be merged into; the link is met one level down. That
         // is why the expected error names sub after the source's own name.
         stdfs::create_directory_symlink(t / "outside", t / "dest/tree/sub");
       },
       "move", {"src/tree"},
       {"Error procesando tree: sub: el destino es un enlace y no se sigue",
        "Operacion completada. Exitos: 0, Errores: 1."}},
      {"a link inside an archive's output folder",
       [](const TempDir& t) {
         write_text(t / "src/arch.zip", make_zip({{.name = "sub/x.txt", .data = "zip"}}));
         stdfs::create_directories(t / "dest/arch");
         // arch.zip unpacks into dest/arch, so the link waits where the entry's parent folder sub
         // would be made. The next case puts the link at the entry's own file instead.
         stdfs::create_directory_symlink(t / "outside", t / "dest/arch/sub");
       },
       "extract", {"src/arch.zip"},
       {"Error procesando arch.zip: sub/x.txt: el destino es un enlace y no se sigue",
        "Operacion completada. Exitos: 0, Errores: 1."}},
      {"a link at an archive entry's file",
       [](const TempDir& t) {
         write_text(t / "src/arch.zip", make_zip({{.name = "victim.txt", .data = "zip"}}));
         stdfs::create_directories(t / "dest/arch");
         stdfs::create_symlink(t / "outside/victim.txt", t / "dest/arch/victim.txt");
       },
       "extract", {"src/arch.zip"},
       {"Error procesando arch.zip: victim.txt: el destino es un enlace y no se sigue",
        "Operacion completada. Exitos: 0, Errores: 1."}},
  };
  for (const auto& c : cases) {
    TempDir t;
    // Written before the link is planted and the listing taken, so both the name and the known
    // content are part of the starting state.
    write_text(t / "outside/victim.txt", "precious");
    c.plant(t);
    // Both listings are taken after plant, which creates the sources, and before the job, so a
    // difference can come only from the job.
    const Lines outside_before = list_tree(t / "outside");
    const Lines sources_before = list_tree(t / "src");
    Lines sources;
    for (const auto& s : c.sources) sources.push_back(t / s);
    auto job = run_job(c.operation, sources, t / "dest");

    EXPECT_EQ(ending(job), c.expected_ending) << c.label;
    EXPECT_EQ(job.sink->finished(), std::vector<bool>{false}) << c.label;
    EXPECT_EQ(list_tree(t / "outside"), outside_before) << c.label;
    // The listing compares names, so an overwrite in place would pass it; the content needs its
    // own check.
    EXPECT_EQ(read_text(t / "outside/victim.txt"), "precious") << c.label;
    // A refused target keeps its source, also under move.
    EXPECT_EQ(list_tree(t / "src"), sources_before) << c.label;
    // Refused jobs must also clean up after themselves: no entry with .ondaria- in its name may
    // remain in the destination.
    for (const auto& entry : list_tree(t / "dest"))
      EXPECT_EQ(entry.find(".ondaria-"), std::string::npos) << c.label << ": " << entry;
  }
}

// The links are crossed: dest/a.txt points to src/b.txt and dest/b.txt to src/a.txt. If the first
// were followed, "A" would be written over "B" and src/a.txt then deleted, leaving no copy of "B"
// anywhere. Both sources must be refused, each with its own error.
TEST(DataSafetyPosix, DestinationLinksBackIntoTheSourceLoseNothingUnderMove) {
  TempDir t;
  write_text(t / "src/a.txt", "A");
  write_text(t / "src/b.txt", "B");
  stdfs::create_directories(t / "dest");
  stdfs::create_symlink(t / "src/b.txt", t / "dest/a.txt");
  stdfs::create_symlink(t / "src/a.txt", t / "dest/b.txt");
  auto job = run_job("move", {t / "src/a.txt", t / "src/b.txt"}, t / "dest");
  EXPECT_EQ(job.sink->logs(),
            (Lines{"Calculando tamano total...", "Tamano total a procesar: 0.00 MB",
                   "Error procesando a.txt: el destino es un enlace y no se sigue",
                   "Error procesando b.txt: el destino es un enlace y no se sigue",
                   "Operacion completada. Exitos: 0, Errores: 2."}));
  EXPECT_EQ(read_text(t / "src/a.txt"), "A");
  EXPECT_EQ(read_text(t / "src/b.txt"), "B");
  EXPECT_TRUE(stdfs::is_symlink(t / "dest/a.txt"));
  EXPECT_TRUE(stdfs::is_symlink(t / "dest/b.txt"));
}

// Sends every event to a recording sink and lets a test act on the source
// tree at a chosen moment of the job.
class HookSink : public testing_support::RecordingSink {
 public:
  // May stay empty; emit tests it first because calling an empty std::function throws.
  std::function<void(std::string_view event, const std::string& payload)> hook;
  void emit(std::string_view event, std::string payload) override {
    // The hook runs inside emit, on the thread that sent the event, so its change to the disk is
    // finished before the job continues. It must come before the payload is moved into the
    // recorder, or it could see an emptied string.
    if (hook) hook(event, payload);
    RecordingSink::emit(event, std::move(payload));
  }
};

// The job runs with a hook that alters the source right after a given file is reported as
// processed. The move must then fail, keep what changed in the source and still have the earlier
// bytes at the target.
TEST(DataSafetyPosix, AMoveDeletesOnlyWhatItCopied) {
  struct Case {
    const char* label;
    const char* trigger;  // the log payload after which the source changes
    std::function<void(const TempDir&)> change;
    std::string expected_error;
    // The expected listing of src afterwards. In the first case a.txt stays while sub, whose file
    // was moved, is gone; in the second a.txt and b.txt are gone and only the new file and the
    // folders above it remain.
    Lines source_left;
  };
  const std::vector<Case> cases = {
      {"lines appended after the copy", "Procesado: a.txt",
       [](const TempDir& t) { write_text(t / "src/F/a.txt", "aaa and more"); },
       "Error procesando F: el archivo a.txt cambio durante el movimiento y se deja en el origen",
       {"F/", "F/a.txt"}},
      {"a file created in a folder being moved", "Procesado: b.txt",
       [](const TempDir& t) { write_text(t / "src/F/sub/nuevo.txt", "new"); },
       "Error procesando F: la carpeta sub recibio contenido nuevo durante el movimiento y se deja en el origen",
       {"F/", "F/sub/", "F/sub/nuevo.txt"}},
  };
  for (const auto& c : cases) {
    TempDir t;
    write_text(t / "src/F/a.txt", "aaa");
    write_text(t / "src/F/sub/b.txt", "bbb");
    auto sink = std::make_shared<HookSink>();
    // Limits the change to the first matching log line, and shows afterwards that it took place at
    // all.
    bool fired = false;
    sink->hook = [&](std::string_view event, const std::string& payload) {
      if (!fired && event == kLogEvent && payload.find(c.trigger) != std::string::npos) {
        fired = true;
        c.change(t);
      }
    };
    run_operation(AppHandle(sink), OperationRequest{"move", {t / "src/F"}, t / "dest"});
    // If the log wording changed, the trigger would not match and the source would stay untouched;
    // this stops the case with a clear cause instead of a puzzling mismatch below.
    ASSERT_TRUE(fired) << c.label;
    const Lines logs = sink->logs();
    // Guards the index size() - 2, which would wrap around on a shorter log.
    ASSERT_GE(logs.size(), 2u) << c.label;
    EXPECT_EQ(logs[logs.size() - 2], c.expected_error) << c.label;
    EXPECT_EQ(logs.back(), "Operacion completada. Exitos: 0, Errores: 1.") << c.label;
    EXPECT_EQ(sink->finished(), std::vector<bool>{false}) << c.label;
    EXPECT_EQ(list_tree(t / "src"), c.source_left) << c.label;
    // The copies are whole at the target either way.
    EXPECT_EQ(read_text(t / "dest/F/a.txt"), "aaa") << c.label;
    // The hook fires after the copying of the named file is reported, so the target holds the
    // three original bytes and not the later text.
    EXPECT_EQ(read_text(t / "dest/F/sub/b.txt"), "bbb") << c.label;
  }
}

// A source changed while its bytes are read: the copy is a mix of old and new
// and is never put in place. The change is made at the first chunk's event.
TEST(DataSafetyPosix, AFileThatChangedWhileCopiedIsNotCalledCopied) {
  struct Case {
    const char* label;
    const char* operation;
    std::function<void(const std::string& source)> change;
  };
  const std::vector<Case> cases = {
      {"truncated, copy", "copy", [](const std::string& s) { ASSERT_EQ(::truncate(s.c_str(), 100), 0); }},
      {"truncated, move", "move", [](const std::string& s) { ASSERT_EQ(::truncate(s.c_str(), 100), 0); }},
      {"rewritten in place, same size", "copy",
       [](const std::string& s) {
         // The length stays at 3 MiB, so comparing sizes cannot reveal this change. The explicit
         // time, 1500000000 against the 1400000000 set before the job, makes sure the modification
         // time differs however quickly the rewrite follows.
         write_text(s, std::string(3 * 1048576, 'n'));
         set_mtime(s, 1500000000, 0);
       }},
  };
  for (const auto& c : cases) {
    TempDir t;
    const std::string film(3 * 1048576, 'f');
    write_text(t / "src/Informe/pelicula.mkv", film);
    write_text(t / "src/Informe/nota.txt", "nota");
    set_mtime(t / "src/Informe/pelicula.mkv", 1400000000, 0);
    // An older target with different content lets the test tell a refused replacement from a
    // finished one.
    write_text(t / "dest/Informe/pelicula.mkv", "the old film");
    auto sink = std::make_shared<HookSink>();
    // Counts only progress events that name the film, since && reaches the increment last.
    // Comparing with exactly 2 makes the change once, though the count goes on rising.
    int film_events = 0;
    sink->hook = [&](std::string_view event, const std::string& payload) {
      // The first event names the file before it is opened; the second follows its first chunk.
      if (event == kProgressEvent && payload.find("pelicula.mkv") != std::string::npos && ++film_events == 2)
        c.change(t / "src/Informe/pelicula.mkv");
    };
    run_operation(AppHandle(sink), OperationRequest{c.operation, {t / "src/Informe"}, t / "dest"});
    ASSERT_GE(film_events, 2) << c.label;
    const Lines logs = sink->logs();
    // Looked for anywhere in the log, not at a fixed position. The text gives the path inside the
    // source folder first and then the full path of the file that changed.
    EXPECT_NE(std::find(logs.begin(), logs.end(),
                        "Error procesando Informe: pelicula.mkv: el origen cambio durante la copia: " +
                            (t / "src/Informe/pelicula.mkv")),
              logs.end())
        << c.label;
    EXPECT_EQ(logs.back(), "Operacion completada. Exitos: 0, Errores: 1.") << c.label;
    EXPECT_EQ(sink->finished(), std::vector<bool>{false}) << c.label;
    // The old target stays whole, no piece beside it; the source stays where it is.
    EXPECT_TRUE(read_text(t / "dest/Informe/pelicula.mkv") == "the old film") << c.label;  // not 3 MiB in a failure
    // The full listing does two jobs: nota.txt shows that the film's failure did not stop its
    // neighbour, and a leftover partial file would appear as an extra entry.
    EXPECT_EQ(list_tree(t / "dest"), (Lines{"Informe/", "Informe/nota.txt", "Informe/pelicula.mkv"})) << c.label;
    EXPECT_TRUE(stdfs::exists(t / "src/Informe/pelicula.mkv")) << c.label;
  }
}

// Deleting one name of a file changes the file's change time; the other
// name is still the file that was copied.
TEST(DataSafetyPosix, AMovedFolderWithTwoNamesForOneFileMovesWhole) {
  TempDir t;
  write_text(t / "src/F/uno.txt", "compartido");
  // Both names share one inode, so removing the first after its copy updates the change time seen
  // through the second. That alone must not count as a changed source.
  stdfs::create_hard_link(t / "src/F/uno.txt", t / "src/F/dos.txt");
  auto job = run_job("move", {t / "src/F"}, t / "dest");
  EXPECT_EQ(job.sink->logs().back(), "Operacion completada. Exitos: 1, Errores: 0.");
  EXPECT_EQ(read_text(t / "dest/F/uno.txt"), "compartido");
  EXPECT_EQ(read_text(t / "dest/F/dos.txt"), "compartido");
  EXPECT_EQ(list_tree(t / "src"), Lines{});
}

// Two moves with the same target path are queued together. Numbered events show whether they
// overlapped, and the final content shows whether their bytes were mixed.
TEST(DataSafetyPosix, JobsStartedTogetherRunOneAfterTheOther) {
  TempDir t;
  // Equal lengths and different bytes: a file blended from both jobs would have the right size, so
  // only its content can give it away.
  const std::string first(6 * 1048576, '1'), second(6 * 1048576, '2');
  write_text(t / "uno/datos.bin", first);
  write_text(t / "dos/datos.bin", second);

  // Shared by both hooks. Each event takes a distinct number, which puts the events of the two
  // jobs in a single order whatever threads send them.
  std::atomic<int> clock{0};
  // The first and last number a job's events received, with -1 for none yet. Spans 0 to 9 and 10
  // to 19 pass the check below; 0 to 12 and 5 to 19 overlap and fail it.
  struct Span {
    std::mutex m;
    int first = -1, last = -1;
  };
  Span spans[2];
  std::vector<std::shared_ptr<HookSink>> sinks;
  for (int i = 0; i < 2; ++i) {
    auto sink = std::make_shared<HookSink>();
    // The init capture binds the array element itself, so the hook does not depend on the loop
    // variable, which is gone by the time events arrive. The clock and spans are declared before
    // the runner and so outlive it.
    sink->hook = [&clock, &span = spans[i]](std::string_view, const std::string&) {
      const int now = clock++;
      std::lock_guard lock(span.m);
      if (span.first < 0) span.first = now;
      span.last = now;
    };
    sinks.push_back(sink);
  }
  RunningJobs running;
  ASSERT_TRUE(running.queue(AppHandle(sinks[0]), OperationRequest{"move", {t / "uno/datos.bin"}, t / "dest"}));
  ASSERT_TRUE(running.queue(AppHandle(sinks[1]), OperationRequest{"move", {t / "dos/datos.bin"}, t / "dest"}));
  // The spans are read below without their locks, so both jobs have to be over first. The limit
  // turns a hang into a failure.
  ASSERT_TRUE(running.wait_until_idle(std::chrono::seconds(20)));

  for (const auto& sink : sinks) EXPECT_EQ(sink->finished(), std::vector<bool>{true});
  // One job's events all come before the other's.
  EXPECT_TRUE(spans[0].last < spans[1].first || spans[1].last < spans[0].first);
  const std::string result = read_text(t / "dest/datos.bin");
  // Either job may have run last and replaced the other's file, so both contents are accepted.
  // Comparing inside EXPECT_TRUE keeps 6 MiB of data out of a failure message.
  EXPECT_TRUE(result == first || result == second) << "bytes of both jobs in one file";
}

TEST(DataSafetyPosix, ArchivesNamedOnlyWithDotsAreRefused) {
  // Without the .zip ending these names become ".." and ".". As output folders they would mean the
  // destination's parent and the destination itself.
  for (const std::string name : {"...zip", "..zip"}) {
    TempDir t;
    write_text(t / ("src/" + name), make_zip({{.name = "x.txt", .data = "x"}}));
    // The destination sits one level inside work, so that files unpacked through ".." would land
    // in work and show up in the listing at the end.
    stdfs::create_directories(t / "work/dest");
    auto job = run_job("extract", {t / ("src/" + name)}, t / "work/dest");
    EXPECT_EQ(ending(job), (Lines{"Error procesando " + name + ": el nombre del archivo no sirve como carpeta de salida",
                                  "Operacion completada. Exitos: 0, Errores: 1."}))
        << name;
    EXPECT_EQ(list_tree(t / "work"), (Lines{"dest/"})) << name;
  }
}

TEST(DataSafetyPosix, CopiesAreNoMoreReadableThanTheirSources) {
  TempDir t;
  // A fixed umask makes the expected bits independent of the environment: an ordinary new file
  // asked for with 0666 gets 0666 & ~022 = 0644. The old mask is put back before the results are
  // checked.
  const mode_t old_mask = ::umask(022);
  write_text(t / "src/Privado/notas.txt", "secreto");
  write_text(t / "src/Privado/abierto.txt", "hola");
  write_text(t / "src/clave.zip", make_zip({{.name = "dentro/k.txt", .data = "k"}}));
  ASSERT_EQ(::chmod((t / "src/Privado/notas.txt").c_str(), 0600), 0);
  ASSERT_EQ(::chmod((t / "src/Privado").c_str(), 0700), 0);
  ASSERT_EQ(::chmod((t / "src/clave.zip").c_str(), 0600), 0);
  // An existing target replaced gets the bits a new file would, wider or
  // narrower than its own, for copy and extraction alike.
  write_text(t / "dest/Privado/abierto.txt", "old");
  // This target is narrower than its source and must widen from 0640 to 0644; notas.txt below is
  // wider and must narrow from 0666 to 0600.
  ASSERT_EQ(::chmod((t / "dest/Privado/abierto.txt").c_str(), 0640), 0);
  write_text(t / "dest/Privado/notas.txt", "old");
  ASSERT_EQ(::chmod((t / "dest/Privado/notas.txt").c_str(), 0666), 0);
  write_text(t / "src/otra.zip", make_zip({{.name = "k.txt", .data = "nuevo"}}));
  // The archive's own bits set the limit for what comes out of it, so k.txt must end at 0600
  // although the file it replaces had 0666.
  ASSERT_EQ(::chmod((t / "src/otra.zip").c_str(), 0600), 0);
  write_text(t / "dest/otra/k.txt", "old");
  ASSERT_EQ(::chmod((t / "dest/otra/k.txt").c_str(), 0666), 0);

  auto copy = run_job("copy", {t / "src/Privado"}, t / "dest");
  auto extract = run_job("extract", {t / "src/clave.zip", t / "src/otra.zip"}, t / "dest");
  ::umask(old_mask);
  EXPECT_EQ(copy.sink->finished(), std::vector<bool>{true});
  EXPECT_EQ(extract.sink->finished(), std::vector<bool>{true});
  EXPECT_EQ(mode_of(t / "dest/otra/k.txt"), 0600u);
  EXPECT_EQ(read_text(t / "dest/otra/k.txt"), "nuevo");
  EXPECT_EQ(mode_of(t / "dest/Privado/notas.txt"), 0600u);
  EXPECT_EQ(read_text(t / "dest/Privado/notas.txt"), "secreto");
  EXPECT_EQ(mode_of(t / "dest/Privado/abierto.txt"), 0644u);
  EXPECT_EQ(read_text(t / "dest/Privado/abierto.txt"), "hola");
  EXPECT_EQ(mode_of(t / "dest/clave/dentro/k.txt"), 0600u);
  // Folders need the search bit to be entered, so an archive with 0600 is expected to give folders
  // with 0700: access for the owner and nobody else.
  EXPECT_EQ(mode_of(t / "dest/clave/dentro"), 0700u);
  EXPECT_EQ(mode_of(t / "dest/clave"), 0700u);

  // A new folder: created with the source's bits (here 0700, not 0755). The
  // existing dest/Privado above kept its own.
  write_text(t / "src2/Carpeta/x.txt", "x");
  ASSERT_EQ(::chmod((t / "src2/Carpeta").c_str(), 0700), 0);
  ASSERT_TRUE(run_job("move", {t / "src2/Carpeta"}, t / "dest").sink->finished()[0]);
  EXPECT_EQ(mode_of(t / "dest/Carpeta"), 0700u);
  // A folder without write permission gets its content first, then its bits.
  write_text(t / "src3/Lectura/y.txt", "y");
  // With 0555 an ordinary user cannot create entries in the folder, so a copy that applied these
  // bits at creation could not write y.txt.
  ASSERT_EQ(::chmod((t / "src3/Lectura").c_str(), 0555), 0);
  ASSERT_TRUE(run_job("copy", {t / "src3/Lectura"}, t / "dest").sink->finished()[0]);
  EXPECT_EQ(mode_of(t / "dest/Lectura"), 0555u);
  EXPECT_EQ(read_text(t / "dest/Lectura/y.txt"), "y");
  // Removing an entry needs write permission on the folder holding it, so the bits are opened
  // again to let an ordinary user clear both trees.
  for (const char* folder : {"src3/Lectura", "dest/Lectura"}) ::chmod((t / folder).c_str(), 0755);
}

TEST(DataSafetyPosix, CopyAndMoveKeepModificationTimes) {
  TempDir t;
  write_text(t / "src/Fotos/2019/playa.jpg", "jpg");
  write_text(t / "src/suelto.txt", "txt");
  // The odd nanoseconds matter: a copy that kept whole seconds only would fail the comparison.
  set_mtime(t / "src/Fotos/2019/playa.jpg", 1262304000, 123456789);  // 2010-01-01
  set_mtime(t / "src/suelto.txt", 978307200, 5);                     // 2001-01-01
  // Set once the content is in place, because creating an entry renews its folder's modification
  // time. The job faces the same rule: a folder's time lasts only if it is set after the folder is
  // filled.
  set_mtime(t / "src/Fotos/2019", 1300000000, 0);
  set_mtime(t / "src/Fotos", 1200000000, 0);
  // Read back from the disk instead of computed, so a filesystem that stores coarser times does
  // not break the comparison.
  const auto photo = mtime_ns(t / "src/Fotos/2019/playa.jpg");
  const auto loose = mtime_ns(t / "src/suelto.txt");

  auto copy = run_job("copy", {t / "src/Fotos", t / "src/suelto.txt"}, t / "copia");
  EXPECT_EQ(copy.sink->finished(), std::vector<bool>{true});
  EXPECT_EQ(mtime_ns(t / "copia/Fotos/2019/playa.jpg"), photo);
  EXPECT_EQ(mtime_ns(t / "copia/suelto.txt"), loose);
  EXPECT_EQ(mtime_ns(t / "copia/Fotos/2019"), 1300000000ll * 1000000000);
  EXPECT_EQ(mtime_ns(t / "copia/Fotos"), 1200000000ll * 1000000000);

  // Copying left the sources in place with their times, so the same two values serve for the move.
  // Here the files' times are compared, not the folders'.
  auto move = run_job("move", {t / "src/Fotos", t / "src/suelto.txt"}, t / "movido");
  EXPECT_EQ(move.sink->finished(), std::vector<bool>{true});
  EXPECT_EQ(mtime_ns(t / "movido/Fotos/2019/playa.jpg"), photo);
  EXPECT_EQ(mtime_ns(t / "movido/suelto.txt"), loose);
  EXPECT_EQ(list_tree(t / "src"), Lines{});
}

// A full disk, made with a file-size limit: the write fails part way.
TEST(DataSafetyPosix, AFailedOverwriteKeepsTheOldFileAndLeavesNoPiece) {
  TempDir t;
  const std::string film(3 * 1048576, 'f');
  write_text(t / "src/pelicula.mkv", film);
  write_text(t / "src/Informe/datos.bin", film);
  write_text(t / "dest/pelicula.mkv", "the old film");
  // The size limit and the ignored signal apply to a whole process, and an ordinary user cannot
  // raise a lowered hard limit again. A child takes them on and hands back its log lines, while
  // the checks run in the parent without them.
  const Lines logs = run_in_child([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    // Soft and hard limit are both 1 MiB, so a 3 MiB file fails after a third of its bytes. By
    // default SIGXFSZ would end the process; with it ignored, the write returns EFBIG, the error
    // 27 expected below.
    const rlimit limit{1048576, 1048576};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    return run_job("move", {t / "src/pelicula.mkv", t / "src/Informe"}, t / "dest").sink->logs();
  });
  // The two sources of 3 * 1048576 bytes add up to 6.00 MB, a megabyte being counted as 1048576
  // bytes. The second error shows that the job went on after the first.
  EXPECT_EQ(logs, (Lines{"Calculando tamano total...", "Tamano total a procesar: 6.00 MB",
                         "Error procesando pelicula.mkv: File too large (os error 27)",
                         "Error procesando Informe: datos.bin: File too large (os error 27)",
                         "Operacion completada. Exitos: 0, Errores: 2."}));
  EXPECT_EQ(read_text(t / "dest/pelicula.mkv"), "the old film");
  // Informe/ was created before its file failed and stays behind empty. A partial datos.bin or a
  // second file beside pelicula.mkv would show up here.
  EXPECT_EQ(list_tree(t / "dest"), (Lines{"Informe/", "pelicula.mkv"}));
  // Nothing was moved away from the sources.
  EXPECT_EQ(read_text(t / "src/pelicula.mkv"), film);
  EXPECT_EQ(read_text(t / "src/Informe/datos.bin"), film);
}

}  // namespace
}  // namespace ondaria
