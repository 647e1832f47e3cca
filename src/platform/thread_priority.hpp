#pragma once
// How much of the processor a thread claims when others want it too.
namespace ondaria {

// A job's thread yields to the window and its page when the processor is
// full, so the page keeps drawing while a big job runs; with a free processor
// the job runs as fast as before. Best effort: a refusal leaves it as it was.
void yield_processor_to_the_window();

}  // namespace ondaria
