#pragma once
// Process-wide signal handling for the loopback server.
namespace ondaria {

// A peer that closes its connection must not kill the process (SIGPIPE on POSIX).
void ignore_broken_pipe();
// Blocks the termination signals in the calling thread and every thread it
// starts afterwards; call first thing in main.
void block_termination_signals();
// Returns once SIGINT or SIGTERM (Ctrl+C / Ctrl+Break / close on Windows) arrives.
void wait_for_termination_signal();

}  // namespace ondaria
