#pragma once

// How the search commands reach the query language: the query language names the template
// keys and parser words, and the commands plug their code in under them through
// `CommandRegistry`. Nothing is registered by merely linking this library: call
// `registerSearchCommands()` once at start-up, before the first query is parsed (the
// application does it while launching; tests call it in their set-up). It covers every command
// of this folder, the self-searching ones of `SourceCommands` included. Calling it again is
// harmless.

namespace trawler {

// Plugs every creator and variable parser of the search commands into the command registry,
// and the date creators' table. Safe to call more than once and from any thread.
void registerSearchCommands();

} // namespace trawler
