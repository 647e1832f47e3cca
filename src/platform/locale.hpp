#pragma once
// The language of the system's own texts (error descriptions, the toolkit's
// dialog buttons) follows the user's environment. Numbers never do: only
// the messages and character classes are taken, never LC_NUMERIC, so every
// figure the program writes keeps its decimal point.
namespace ondaria {

// Call once at the start of main, before any thread or toolkit starts.
void use_user_language_for_messages();

}  // namespace ondaria
