/*
 * Explains the error codes of failed requests from one constant table, each entry pairing a code
 * with what happened and what to do. A lookup scans the table from the top and falls back to its
 * last entry, while the help text walks the same table in order, so a changed entry shows up in
 * both. The entry with code -1 must therefore stay last, and new codes go in before it, in
 * ascending order. The table is built during static initialization, so initializers of globals in
 * other source files must not rely on it.
 */
#include "failure_meanings.h"

namespace sgacli {

namespace {

// Worded for a person at sga's prompt and for an application's developer
// alike: the reference's table of codes gives the same texts.
const std::vector<FailureMeaning> kMeanings = {
    {1, "the URL's scheme is not http or https (an application URL, an INI or discovery value, a redirect); nothing "
        "was opened",
     "fix the address (the INI file, SGA_SetInitUrl, the URL given); trying again cannot help"},
    {3, "the URL is malformed (an address from the INI file, SGA_SetInitUrl or discovery, or a URL given, that does "
        "not make a URL); not tried again",
     "fix the address; trying again cannot help"},
    {5, "the proxy's host name could not be resolved",
     "check the proxy setting (http_proxy, https_proxy, all_proxy or the system's) and DNS"},
    {6, "the host name could not be resolved", "check the address, the network and DNS; retry later"},
    {7, "the connection was refused or the host (or the proxy) cannot be reached",
     "check that the server (or the proxy) runs at that address and port and that no firewall is in the way; retry "
     "later"},
    {18, "the answer ended before its announced length",
     "retry a read; a write may have taken effect: check on the platform before sending it again"},
    {22, "the server, a gateway or a proxy answered with an HTTP error status and no platform answer (a body that is "
         "not a JSON object: a gateway time-out page, a proxy's 407); for a download, a status other than 200, and "
         "the local file holds that answer's body",
     "check the gateway's time-out, the proxy's settings and credentials, and the address; a write may have reached "
     "the platform behind a gateway: check before sending it again; for a download check the URL (it may have "
     "expired: ask for a new one) and do not use the file"},
    {23, "a download could not be written whole to the local file (disk full, ...); the file holds the blocks "
         "written before",
     "free space or choose another file; do not use the file"},
    {26, "the file to upload could not be read (missing, unreadable, or a folder); nothing was sent", "check the path and its permissions"},
    {27, "out of memory while the request ran", "retry; reduce load"},
    {28, "time-out: 15 s to connect, or (not for file transfers) 30 s plus 1 s per 1000 bytes of body for the whole "
         "exchange",
     "retry later (a write once you know it did not take effect); the server or the network is slow, or a firewall "
     "drops the packets"},
    {35, "the TLS handshake failed (the peer does not speak TLS on that port, or no protocol or cipher in common)",
     "check the address (https to an http port?) and the server's TLS set-up"},
    {42, "a file transfer was stopped by SGA_StopDown (not tried again) or stalled (no byte moved for 20 s); a "
         "download's file holds the part received",
     "nothing when the user stopped it; otherwise retry"},
    {43, "libcurl refused an option of the request (a URL beyond its limit of 8,000,000 bytes, say); nothing was "
         "sent",
     "shorten the argument; do not retry as it is"},
    {47, "too many redirects (more than 10), or a redirect the library refuses (a 307/308 to another origin)",
     "fix the address on the server's side"},
    {52, "the server closed the connection without an answer (for a write also: a kept connection died after the "
         "request went out, and the library refused to send it again)",
     "retry a read later; a write may have taken effect: check on the platform before sending it again"},
    {55, "sending failed mid-transfer (the connection was reset)",
     "retry a read; a write may have taken effect: check on the platform before sending it again"},
    {56, "receiving failed: the connection was reset, or a proxy refused the tunnel (it answered CONNECT with an "
         "error status; a 407 is not tried again)",
     "check the proxy's settings and credentials; otherwise retry a read, and a write once you know it did not take "
     "effect"},
    {58, "the TLS layer could not use a local client certificate (the library sets none of its own)",
     "check the HTTP library's TLS set-up on this machine"},
    {60, "the server's certificate could not be verified (unknown authority, wrong name, expired)",
     "install the authority in the system's store, or name a CA file in SGA_CA_BUNDLE; never turn verification off"},
    {61, "the answer's encoding could not be decoded (an encoding the library does not know, or damaged compressed "
         "data)",
     "check how the server and any proxy or gateway on the way encode their answers; do not retry as it is"},
    {63, "an answer held in memory (every request but a download) exceeded 64 MiB after decoding",
     "the server sent something other than an answer: check the address; do not retry"},
    {77, "the CA file named by SGA_CA_BUNDLE does not exist or cannot be read; nothing was sent",
     "fix or unset SGA_CA_BUNDLE"},
    {102, "a download's local file could not be created (folder missing, no permission); no request was sent",
     "choose a writable path"},
    {103, "the HTTP library could not make a handle", "retry; restart the application if it persists"},
    {104, "a thread the request needed could not be started; no request was sent",
     "retry later; the process is short of threads"},
    {-1, "another libcurl error (libcurl's list of CURLcode values gives its meaning)",
     "log it; retry later; the HTTP trace (SGA_HTTP_TRACE=1, sga --trace) shows the exchange"},
};

}  // namespace

// Hands out the table itself, not a copy. It is constant and lives until the program ends, so
// callers may keep references to its entries; the texts are string literals and need no freeing.
const std::vector<FailureMeaning>& FailureMeanings() { return kMeanings; }

// A linear scan is enough for a table this short. The first entry with the code wins, so a second
// entry for the same code would be printed by the help text but never found here. The result is a
// reference into the table, which is why there is no "not found" value to check for: 28 gives the
// time-out entry, while 2 has no entry and gives the one for -1.
const FailureMeaning& MeaningOf(int code) {
  for (const FailureMeaning& entry : kMeanings) {
    if (entry.code == code) return entry;
  }
  // Reached for every code the table lacks, 0 included, so a caller has to rule out success before
  // asking. back() needs a table that is not empty and relies on the -1 entry being the last; with
  // another entry at the end, unknown codes would get that entry's text.
  return kMeanings.back();
}

// Builds the whole text in memory and leaves the printing to the caller. Each entry gives two
// lines, code with meaning and then the advice, neither wrapped however long it is; the text ends
// with a line break.
std::string FailureMeaningsText() {
  std::string text =
      "error codes of a failed request (the library's message, in Chinese, comes with them):\n";
  for (const FailureMeaning& entry : kMeanings) {
    // A negative code is shown as "other", since -1 is only the table's mark for the rest: 7
    // starts its line with "7", -1 with "other". The code is made a std::string first, so that the
    // const char* texts can be joined to it with +. Both texts must be set in every entry, because
    // appending a null pointer is undefined.
    text += "  " + (entry.code < 0 ? std::string("other") : std::to_string(entry.code)) + "  " + entry.meaning +
            "\n       what to do: " + entry.action + "\n";
  }
  return text;
}

}  // namespace sgacli
