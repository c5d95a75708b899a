/*
 * Turns the command line into ServiceOptions and holds the help text. ParseServiceFlags walks the
 * arguments once: it handles flags without a value first, then checks the name with IsValueFlag,
 * finds the value after '=' or in the next argument, and stores it directly or through ReadNumber
 * and ReadDuration. Options start from their defaults, so a flag that isn't given leaves its
 * default in place. The first bad argument ends the parse with an error, and the options read so
 * far are dropped.
 */
#include "service/service_options.h"

#include <charconv>
#include <limits>

namespace kavelo::service {
namespace {

// Reads a whole decimal number within min..max, both ends included. std::from_chars takes no
// leading space or '+', and no '-' for an unsigned T, so "-1" for a size is refused instead of
// wrapping to a huge value. On failure *out keeps what it had.
template <class T>
Status ReadNumber(std::string_view flag, std::string_view text, T min, T max, T* out) {
  T v{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // All the checks are needed: ec catches empty text and numbers too large for T, the end pointer
  // catches trailing text ("80x" reads 80 and stops at the x), and the last two catch a number
  // that fits T but not the flag, such as 65536 for a port.
  if (ec != std::errc() || end != text.data() + text.size() || v < min || v > max) {
    return Fail("invalid value \"" + std::string(text) + "\" for " + std::string(flag));
  }
  *out = v;
  return {};
}

// Zero is a valid duration; a negative one gets the same error as text that can't be read. On
// failure *out keeps what it had.
Status ReadDuration(std::string_view flag, std::string_view text, Duration* out) {
  Result<Duration> d = ParseDuration(text);
  if (!d || *d < Duration::zero()) {
    return Fail("invalid value \"" + std::string(text) + "\" for " + std::string(flag));
  }
  *out = *d;
  return {};
}

// This list and the chain of comparisons in ParseServiceFlags must name the same flags: a flag
// added only to the chain is refused as unknown before the chain is reached. Flags that take no
// value are absent on purpose, so "--processing-notice=1" is an unknown flag.
bool IsValueFlag(std::string_view flag) {
  static constexpr std::string_view kFlags[] = {
      "--host",      "--port",         "--tokens", "--max-body",  "--async-threshold", "--wait-limit", "--keep-results",
      "--keep-for",  "--workers",      "--fail-next", "--fail-status", "--delay",       "--scan-delay",
      "--encodings", "--advertise-encodings", "--record-bodies", "--overload-above", "--retry-after"};
  for (std::string_view known : kFlags) {
    if (flag == known) return true;
  }
  return false;
}

}  // namespace

Result<ParsedFlags> ParseServiceFlags(const std::vector<std::string>& args) {
  ParsedFlags parsed;
  ServiceOptions& o = parsed.options;
  for (size_t i = 0; i < args.size(); i++) {
    std::string flag = args[i];
    // Only records the request and goes on, so a bad argument after it still fails the whole
    // parse.
    if (flag == "-h" || flag == "--help" || flag == "-help") {
      parsed.help = true;
      continue;
    }
    if (flag == "--version" || flag == "-version") {
      parsed.version = true;
      continue;
    }
    if (flag == "--list-rules") {
      parsed.list_rules = true;
      continue;
    }
    if (flag == "--processing-notice") {
      o.processing_notice = true;
      continue;
    }
    // There are no positional arguments. An empty argument also ends here, since it doesn't start
    // with a dash.
    if (!flag.starts_with("-")) return Fail("unexpected argument: " + flag);
    std::string value;
    size_t eq = flag.find('=');
    std::string name = eq == std::string::npos ? flag : flag.substr(0, eq);
    // A flag is named as unknown before anything is asked of its value.
    if (!IsValueFlag(name)) return Fail("unknown flag: " + name);
    if (eq != std::string::npos) {
      // Only the first '=' separates, so "--tokens=a=b" gives the value "a=b". "--host=" gives an
      // empty value, which the text flags accept and the number flags refuse.
      value = flag.substr(eq + 1);
      flag = name;
    } else if (i + 1 < args.size()) {
      // Takes the next argument whatever it looks like and moves i past it, so the loop doesn't
      // read it again as a flag. That is how "-1s" after "--delay" is reported as a bad value and
      // not as an unknown flag.
      value = args[++i];
    } else {
      return Fail("flag needs a value: " + flag);
    }
    // The size flags have no upper limit but that of the type; what does not fit in size_t fails
    // in ReadNumber.
    constexpr size_t kMaxSize = std::numeric_limits<size_t>::max();
    Status s;
    // Flags that store plain text don't touch s, which stays a success. A flag given twice keeps
    // its last value, as each branch overwrites the option.
    if (flag == "--host") o.host = value;
    else if (flag == "--port") s = ReadNumber(flag, value, 0, 65535, &o.port);
    else if (flag == "--tokens") o.tokens_file = value;
    else if (flag == "--max-body") s = ReadNumber<size_t>(flag, value, 1, kMaxSize, &o.max_body);
    else if (flag == "--async-threshold") s = ReadNumber<size_t>(flag, value, 0, kMaxSize, &o.async_threshold);
    else if (flag == "--wait-limit") s = ReadDuration(flag, value, &o.wait_limit);
    else if (flag == "--keep-results") s = ReadNumber<size_t>(flag, value, 1, kMaxSize, &o.keep_results);
    else if (flag == "--keep-for") s = ReadDuration(flag, value, &o.keep_for);
    else if (flag == "--workers") s = ReadNumber(flag, value, 1, 64, &o.workers);
    else if (flag == "--fail-next") s = ReadNumber(flag, value, 0, 1000000, &o.fail_next);
    else if (flag == "--fail-status") s = ReadNumber(flag, value, 100, 599, &o.fail_status);
    else if (flag == "--delay") s = ReadDuration(flag, value, &o.delay);
    else if (flag == "--scan-delay") s = ReadDuration(flag, value, &o.scan_delay);
    else if (flag == "--encodings") {
      Result<AcceptedCodings> codings = ReadAcceptedCodings(value);
      if (codings) o.encodings = *codings;
      else s = Fail(codings.error());
    }
    else if (flag == "--advertise-encodings") o.advertise = value;
    else if (flag == "--record-bodies") o.record_bodies = value;
    else if (flag == "--overload-above") s = ReadNumber(flag, value, 0, 100000, &o.overload_above);
    else if (flag == "--retry-after") s = ReadNumber(flag, value, 0, 86400, &o.retry_after);
    else return Fail("unknown flag: " + flag);
    if (!s) return Fail(s.error());
  }
  return parsed;
}

// The defaults here are typed by hand and must be changed together with those in ServiceOptions:
// 536870912 is 512 << 20, and 134217728 is 128 << 20.
std::string ServiceUsage() {
  return
      "usage: kavelo-service [flags]\n"
      "\n"
      "A local scan service for the kavelo client. Point the client at it with\n"
      "KAVELO_API_URL=http://127.0.0.1:PORT.\n"
      "\n"
      "  --host HOST              address to bind (default 127.0.0.1)\n"
      "  --port N                 port to listen on; 0 picks a free one (default 8080)\n"
      "  --tokens FILE            accept only the tokens listed in FILE, one per line\n"
      "  --max-body BYTES         larger request bodies get 413 (default 536870912)\n"
      "  --async-threshold BYTES  larger bodies are answered 202 and scanned in the\n"
      "                           background (default 134217728)\n"
      "  --wait-limit DURATION    how long a status query waits for a running scan\n"
      "                           before answering 504 (default 2m)\n"
      "  --keep-results N         finished results kept for status queries (default 1000)\n"
      "  --keep-for DURATION      how long a finished result is kept (default 1h)\n"
      "  --workers N              background scan threads (default 2)\n"
      "  --encodings LIST         request body codings read and advertised: zstd, gzip\n"
      "                           or none (default zstd,gzip)\n"
      "  --list-rules             print the rules as JSON (id, severity, threshold, what\n"
      "                           each measures, why it matters) and exit\n"
      "  --version                print the version and exit\n"
      "  --help, -h               show this help and exit\n"
      "\n"
      "Fault injection, for tests:\n"
      "  --fail-next N            answer the next N submissions with --fail-status\n"
      "  --fail-status CODE       the status of injected failures (default 503)\n"
      "  --delay DURATION         wait this long before every answer\n"
      "  --scan-delay DURATION    make every background scan take this much longer\n"
      "  --processing-notice      answer submissions with a processing notice and scan\n"
      "                           in the background\n"
      "  --advertise-encodings V  send V as Accept-Encoding instead of what is read\n"
      "  --record-bodies DIR      write every accepted submission body, decoded, to DIR\n"
      "  --overload-above N       answer 429 to a submission that arrives while N are\n"
      "                           being answered\n"
      "  --retry-after SECONDS    send Retry-After with every 429 and 503\n";
}

}  // namespace kavelo::service
