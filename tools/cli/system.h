// The few operating-system services sga itself needs (the library has its
// own platform layer): system_posix.cpp or system_win32.cpp, one per build.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace sgacli::sys {

// The environment variable the library takes its temporary folder from.
const char* TempFolderVariable();
bool SetEnv(const char* name, const std::string& value, bool overwrite);
// Creates a folder only its owner may use; an existing folder is fine.
bool MakeOwnFolder(const std::string& path, std::string* error);
std::string AbsolutePath(const std::string& path, std::string* error);
bool IsFolder(const std::string& path);
bool IsFile(const std::string& path);
double FileSize(const std::string& path);
// A new, empty private folder under base; empty (and *error set) on failure.
std::string MakeUniqueFolder(const std::string& base, std::string* error);
void RemoveFile(const std::string& path);
void RemoveFolder(const std::string& path);
// UTF-8 text in the library's ANSI code page; false when a character is missing.
bool ToAnsiCodePage(const std::string& utf8, std::string* ansi);
// Whether the library can be pointed at an INI file through a file of
// registry values (Linux); on Windows the library reads the real registry.
bool HasRegistryFile();
bool StderrIsTerminal();
// The library file that holds address (an export) as it was loaded, and its
// version: from the file name's soname version on Linux (libsga.so.1.0.0),
// from the file's version resource on Windows. False when neither is known.
bool LoadedLibrary(const void* address, std::string* path, std::string* version);
// Makes the C runtime's standard error stream, the one the library writes
// its HTTP trace to, hand every byte written to it to sink (on the writer's
// thread) instead; returns the stream it was, for sga's own messages. Null,
// with nothing changed, where the runtime cannot divert it (Windows). Call
// before the first SGA_ call, while no other thread writes there.
std::FILE* DivertStandardError(void (*sink)(void* context, const char* data, std::size_t size), void* context);
// Calls onInterrupt (which must only set an atomic flag) on Ctrl-C.
void InstallInterruptHandler(void (*onInterrupt)());

}  // namespace sgacli::sys
