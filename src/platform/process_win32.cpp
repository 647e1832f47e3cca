/*
 * Starts child programs through CreateProcessW, either capturing both output streams or letting
 * the child run on unobserved. A capture gives the child a NUL input and the write ends of two
 * pipes, drops its own copies of them, drains both pipes at the same time and only then asks for
 * the exit code. Both ways build the command line as UTF-8 first and convert it whole to UTF-16.
 */
#include <windows.h>

#include <thread>

#include "platform/process.hpp"
#include "platform/utf16_win32.hpp"
#include "platform/windows_command_line.hpp"

namespace ondaria {
namespace {

// Owns one kernel handle and can be neither copied nor moved, so helpers fill it by reference.
// Null and INVALID_HANDLE_VALUE both count as empty, because CreateFileW reports failure with the
// latter.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE h) : h_(h) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { reset(); }
  HANDLE get() const { return h_; }
  // Closes what is held before lending the address, so a system call can write a new handle there
  // without leaking the old one.
  HANDLE* out() { reset(); return &h_; }
  void reset() {
    if (h_ && h_ != INVALID_HANDLE_VALUE) ::CloseHandle(h_);
    h_ = nullptr;
  }

 private:
  HANDLE h_ = nullptr;
};

// A program given with a folder part is started from exactly there; a bare
// name is searched for the platform's way.
const wchar_t* application_name(const std::string& program, const std::wstring& wide) {
  // "bin/tool.exe" yields a pointer into `wide`, which must therefore outlive the CreateProcessW
  // call; "tool" yields null, and the system takes the name from the start of the command line.
  return program.find_first_of("\\/") == std::string::npos ? nullptr : wide.c_str();
}

// The child's end is inheritable, ours is not.
Status make_pipe(Handle& ours, Handle& theirs) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  if (!::CreatePipe(ours.out(), theirs.out(), &sa, 0)) return fail(last_os_error());
  // CreatePipe applies `sa` to both ends, so inheritance is taken back from ours afterwards.
  if (!::SetHandleInformation(ours.get(), HANDLE_FLAG_INHERIT, 0)) return fail(last_os_error());
  return {};
}

Status read_all(HANDLE pipe, std::string& sink) {
  char buffer[65536];
  while (true) {
    DWORD n = 0;
    if (!::ReadFile(pipe, buffer, sizeof buffer, &n, nullptr)) {
      // How a pipe reports that its last write end was closed: the normal end, not a failure.
      if (::GetLastError() == ERROR_BROKEN_PIPE) return {};
      return fail(last_os_error());
    }
    if (n == 0) return {};
    sink.append(buffer, n);
  }
}

}  // namespace

Result<CapturedOutput> run_and_capture(const std::string& program, const std::vector<std::string>& args) {
  Handle out_read, out_write, err_read, err_write, nul;
  if (auto s = make_pipe(out_read, out_write); !s) return fail(s.error());
  if (auto s = make_pipe(err_read, err_write); !s) return fail(s.error());
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  *nul.out() = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                             nullptr);
  if (nul.get() == INVALID_HANDLE_VALUE) return fail(last_os_error());

  // Only these three handles reach the child, whatever else is inheritable.
  HANDLE inherited[3] = {nul.get(), out_write.get(), err_write.get()};
  // The first call is expected to fail; it only reports how many bytes a list of one attribute
  // needs.
  SIZE_T size = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::string storage(size, '\0');
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
  if (!::InitializeProcThreadAttributeList(attributes, 1, 0, &size)) return fail(last_os_error());
  // The list keeps a pointer to `inherited`, not a copy, so that array must live until the list is
  // deleted.
  if (!::UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited, sizeof inherited,
                                   nullptr, nullptr)) {
    auto error = last_os_error();
    ::DeleteProcThreadAttributeList(attributes);
    return fail(error);
  }

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = nul.get();
  startup.StartupInfo.hStdOutput = out_write.get();
  startup.StartupInfo.hStdError = err_write.get();
  startup.lpAttributeList = attributes;

  std::wstring wide_program = to_utf16(program);
  // CreateProcessW may write into the command line, so it needs a mutable buffer.
  std::wstring line = to_utf16(windows_command_line(program, args));
  PROCESS_INFORMATION info{};
  BOOL started = ::CreateProcessW(application_name(program, wide_program), line.data(), nullptr, nullptr, TRUE,
                                  EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr, &startup.StartupInfo, &info);
  // Taken before the cleanup call below, which could overwrite the thread's last error.
  auto start_error = started ? Error{} : last_os_error();
  ::DeleteProcThreadAttributeList(attributes);
  if (!started) return fail(start_error);
  Handle process(info.hProcess), thread(info.hThread);

  // Our copies of the child's ends must go, or the reads never see the end.
  out_write.reset();
  err_write.reset();
  nul.reset();

  CapturedOutput captured;
  Status err_status;
  // `err_status` and `stderr_bytes` belong to this thread until the join; nothing else may touch
  // them before that.
  std::thread err_reader([&] { err_status = read_all(err_read.get(), captured.stderr_bytes); });
  Status out_status = read_all(out_read.get(), captured.stdout_bytes);
  err_reader.join();

  // A child can close its outputs and still run; without this wait the exit code could read as
  // STILL_ACTIVE.
  if (::WaitForSingleObject(process.get(), INFINITE) != WAIT_OBJECT_0) return fail(last_os_error());
  DWORD code = 0;
  if (!::GetExitCodeProcess(process.get(), &code)) return fail(last_os_error());
  if (!out_status) return fail(out_status.error());
  if (!err_status) return fail(err_status.error());
  captured.exit_code = code;
  return captured;
}

Status start_detached(const std::string& program, const std::vector<std::string>& args) {
  std::wstring wide_program = to_utf16(program);
  std::wstring line = to_utf16(windows_command_line(program, args));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!::CreateProcessW(application_name(program, wide_program), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &info))
    return fail(last_os_error());
  // Never waited for: both handles go at once.
  ::CloseHandle(info.hThread);
  ::CloseHandle(info.hProcess);
  return {};
}

}  // namespace ondaria
