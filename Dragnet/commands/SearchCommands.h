#pragma once

// How the search commands reach the query language: the query language names the template
// keys and parser words, and the commands plug their code in under them through
// `CommandRegistry`. Nothing is registered by merely linking this library: call
// `registerSearchCommands()` once at start-up, before the first query is parsed (the
// application does it while launching; tests call it in their set-up). Calling it again is
// harmless. Every command type of this folder adds its creators and parsers to it.

namespace trawler {

// Plugs every creator and variable parser of the search commands into the command registry,
// and the date creators' table. Safe to call more than once and from any thread.
void registerSearchCommands();

} // namespace trawler
