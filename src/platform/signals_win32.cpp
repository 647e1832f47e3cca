/*
 * A console handler, run by the system on its own thread, sets the event the waiting thread sleeps
 * on.
 */
#include <windows.h>

#include "platform/signals.hpp"

namespace ondaria {
namespace {
HANDLE termination_event() {
  // Manual reset: once set it stays set, so a signal that comes before the wait still ends it.
  static HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return event;
}
BOOL WINAPI on_console_event(DWORD) {
  SetEvent(termination_event());
  // For Ctrl+C, TRUE keeps the default handler from ending the process.
  return TRUE;
}
}  // namespace

void ignore_broken_pipe() {}

void block_termination_signals() { SetConsoleCtrlHandler(on_console_event, TRUE); }

void wait_for_termination_signal() { WaitForSingleObject(termination_event(), INFINITE); }

}  // namespace ondaria
