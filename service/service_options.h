#ifndef KAVELO_SERVICE_SERVICE_OPTIONS_H_
#define KAVELO_SERVICE_SERVICE_OPTIONS_H_

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "base/duration.h"
#include "base/error.h"
#include "service/body_coding.h"

namespace kavelo::service {

struct ServiceOptions {
  std::string host = "127.0.0.1";
  int port = 8080;                              // 0: any free port
  std::string tokens_file;                      // empty: every well-formed token is let in
  size_t max_body = size_t{512} << 20;          // larger bodies get 413
  // Larger bodies are scanned in the background. A 202 makes the client wait two
  // seconds before it asks again; at the measured scan rate (125 to 135 MiB a CPU
  // second) a body this size takes about one.
  size_t async_threshold = size_t{128} << 20;
  Duration wait_limit = std::chrono::minutes(2);  // longest a status query waits, then 504
  size_t keep_results = 1000;
  Duration keep_for = std::chrono::hours(1);
  int workers = 2;                              // background scan threads
  size_t max_queued = 64;                       // background scans waiting beyond that get 503
  // Also 503 beyond this many bytes of bodies waiting for a background scan: what a
  // scan holds while it waits (its node tree) is about half its body.
  size_t max_queued_bytes = size_t{1} << 30;
  Duration header_limit = std::chrono::seconds(10);  // a request's headers must arrive within this
  size_t connection_threads = 256;              // connections served at once; more wait their turn
  AcceptedCodings encodings;                    // request body codings read, and advertised
  std::optional<std::string> advertise;         // advertised instead of what is read
  // Fault injection.
  int fail_next = 0;                            // answer this many submissions with fail_status
  int fail_status = 503;
  Duration delay{0};                            // before every answer
  Duration scan_delay{0};                       // added to every background scan
  bool processing_notice = false;               // answer submissions with the processing notice
  std::string record_bodies;                    // a folder that gets every accepted body, decoded
  int overload_above = 0;                       // more submissions at once than this get 429; 0: off
  int retry_after = -1;                         // seconds sent as Retry-After with 429 and 503; -1: none
  std::FILE* log = stderr;                      // one line per request; nullptr for none
};

struct ParsedFlags {
  ServiceOptions options;
  bool help = false;
};

// Reads the command line (argv[0] excluded): "--flag value" or "--flag=value".
Result<ParsedFlags> ParseServiceFlags(const std::vector<std::string>& args);

// The --help text.
std::string ServiceUsage();

}  // namespace kavelo::service

#endif  // KAVELO_SERVICE_SERVICE_OPTIONS_H_
