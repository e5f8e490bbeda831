// What every fuzz target sets up once per process, before its first SGA_
// call, and the small conversions from fuzz bytes to the library's inputs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/answer_server.h"

namespace sgafuzz {

// Ends the process unless loopback is the only network: inputs name hosts
// and addresses of every kind, and none of them may be reached.
// scripts/fuzz runs each target in a network namespace of its own.
void RequireLoopbackOnly();

// The private folders of the process: a root folder of its own under
// $TMPDIR (or /tmp), removed at a normal exit, with the library's temporary
// folder inside it. Both paths end in "/".
struct Folders {
    std::string root;
    std::string temp;
    // The INI file the library reads (the registry names none).
    std::string IniPath() const { return temp + "KsOpenApi.ini"; }
};

// The process's environment, made on the first call, before the first SGA_
// call: the folders, no registry, no trace, the library's waits shortened,
// and the built-in server names leading to `server` (or failing at once).
const Folders& Environment(const AnswerServer& server);

// What every target does first: refuses to run unless loopback is the only
// network, makes the environment and registers the result callback that
// the outcome checks read.
void StartTarget(const AnswerServer& server);

// Points every server address of the library at listener 0 of server: the
// init URL, host and port, login URL and seal-management server, full URLs
// there for the entries with a built-in URL, and the account entry emptied
// (a discovery answer may have named other places).
void PointAtServer(const AnswerServer& server);

// Replaces the placeholders "@A@" and "@B@" (host:port of listener 0 and 1),
// "@H@" (the host) and "@P@" (the port of listener 0).
std::string Substitute(std::string text, const AnswerServer& server);

// Fuzz bytes as a UTF-16 text: UTF-8 where they are, any other byte a lone
// surrogate (U+DC00 plus the byte), so that unpaired surrogates come too.
std::u16string FuzzText(std::string_view bytes);

// A path inside the environment's root folder named by fuzz bytes: every
// separator becomes "_", so nothing outside the folder is ever written.
std::string LocalPath(const Folders& folders, std::string_view bytes);

// Writes bytes to path, whole; false when it cannot.
bool WriteFile(const std::string& path, std::string_view bytes);
// The file's bytes ("" when it cannot be read).
std::string ReadFile(const std::string& path);

// Splits text at every `separator`.
std::vector<std::string> Split(std::string_view text, std::string_view separator);

}  // namespace sgafuzz
