// The local service under clients that hold connections open: how many normal
// requests it answers while 700 clients trickle their bodies a byte every 2 s, how
// long SIGTERM takes with 50 such uploads, the memory each open connection costs, and
// how much memory a full queue of background scans holds. Each figure is printed for
// every service binary given, so a build before a change and one after it can be set
// side by side in one run.
//
// usage: service_load_bench SERVICE_BINARY [SERVICE_BINARY...]
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/started_service.h"
#include "service/test_raw_connection.h"

namespace {

using Clock = std::chrono::steady_clock;
using kavelo::testing::RawConnection;

constexpr char kAuth[] = "Authorization: Bearer kavelo_bench_load\r\n";

struct Service {
  pid_t pid = -1;
  int port = 0;
};

// Its log is of no interest here; the clients need only its port.
Service Start(const std::string& program, const std::vector<std::string>& flags) {
  const kavelo::bench::StartedService started = kavelo::bench::StartService(program, flags, "/dev/null");
  Service s;
  s.pid = started.pid;
  const size_t colon = started.url.rfind(':');
  if (colon != std::string::npos) s.port = std::stoi(started.url.substr(colon + 1));
  return s;
}

void Kill(Service& s) {
  if (s.pid <= 0) return;
  kill(s.pid, SIGKILL);
  waitpid(s.pid, nullptr, 0);
  s.pid = -1;
}

double RssMiB(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  while (in >> key) {
    if (key == "VmRSS:") {
      double kib;
      in >> kib;
      return kib / 1024;
    }
    in.ignore(4096, '\n');
  }
  return 0;
}

void Trickle(std::vector<std::unique_ptr<RawConnection>>& conns) {
  for (auto& conn : conns) (void)conn->Send(" ");
}

// Opens `count` connections that each send `first_bytes`. With `trickle`, those
// already open send a byte every 2 s while the rest are opened: on a loaded machine
// opening hundreds takes a minute, longer than a server's read timeout.
std::vector<std::unique_ptr<RawConnection>> Open(int port, int count, const std::string& first_bytes,
                                                 bool trickle) {
  std::vector<std::unique_ptr<RawConnection>> conns;
  auto next_trickle = Clock::now() + std::chrono::seconds(2);
  for (int i = 0; i < count; i++) {
    auto conn = std::make_unique<RawConnection>(port, 100);
    if (!conn->connected() || !conn->Send(first_bytes)) break;
    conns.push_back(std::move(conn));
    if (trickle && Clock::now() >= next_trickle) {
      Trickle(conns);
      next_trickle = Clock::now() + std::chrono::seconds(2);
    }
  }
  return conns;
}

std::string SlowUploadHead() {
  return std::string("POST /scan HTTP/1.1\r\nHost: x\r\n") + kAuth + "Content-Length: 1000000\r\n\r\n{";
}

// Normal requests sent while `slow` clients trickle a byte every 2 s: how many of 5
// get their answer within 10 s.
int AnsweredUnderSlowBodies(const std::string& program, int slow) {
  Service s = Start(program, {});
  auto slow_conns = Open(s.port, slow, SlowUploadHead(), true);
  if (static_cast<int>(slow_conns.size()) != slow) std::fprintf(stderr, "only %zu slow clients\n", slow_conns.size());
  std::vector<std::unique_ptr<RawConnection>> normal;
  for (int i = 0; i < 5; i++) {
    normal.push_back(std::make_unique<RawConnection>(s.port, 100));
    (void)normal.back()->Send(std::string("GET /scan/scan_unknown HTTP/1.1\r\nHost: x\r\nConnection: close\r\n") +
                              kAuth + "\r\n");
  }
  std::vector<bool> answered(normal.size(), false);
  const auto start = Clock::now();
  auto next_trickle = start + std::chrono::seconds(2);
  while (Clock::now() - start < std::chrono::seconds(10)) {
    for (size_t i = 0; i < normal.size(); i++) {
      if (answered[i]) continue;
      char buf[64];
      ssize_t n = recv(normal[i]->fd(), buf, sizeof buf, MSG_DONTWAIT);
      if (n > 0) answered[i] = true;
    }
    if (Clock::now() >= next_trickle) {
      Trickle(slow_conns);
      next_trickle += std::chrono::seconds(2);
    }
    usleep(20 * 1000);
  }
  Kill(s);
  int count = 0;
  for (bool a : answered) count += a;
  return count;
}

// Seconds from SIGTERM to exit while 50 uploads trickle a byte every 2 s, at most
// `cap` seconds (then it is killed).
double StopSeconds(const std::string& program, int uploads, double cap) {
  Service s = Start(program, {});
  auto conns = Open(s.port, uploads, SlowUploadHead(), true);
  usleep(200 * 1000);  // every upload has reached a thread or the waiting room
  const auto start = Clock::now();
  kill(s.pid, SIGTERM);
  auto next_trickle = start + std::chrono::seconds(2);
  double took = cap;
  while (std::chrono::duration<double>(Clock::now() - start).count() < cap) {
    if (waitpid(s.pid, nullptr, WNOHANG) == s.pid) {
      took = std::chrono::duration<double>(Clock::now() - start).count();
      s.pid = -1;
      break;
    }
    if (Clock::now() >= next_trickle) {
      Trickle(conns);
      next_trickle += std::chrono::seconds(2);
    }
    usleep(10 * 1000);
  }
  Kill(s);
  return took;
}

int OpenFiles(pid_t pid) {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
    (void)entry;
    count++;
  }
  return count;
}

// The service's resident memory for each connection that has sent part of a head,
// over the connections it holds open when measured (a head has 10 s to arrive, and
// on a loaded machine opening them all may take longer).
double KiBPerConnection(const std::string& program, int count, int* held) {
  Service s = Start(program, {});
  const double rss_before = RssMiB(s.pid);
  const int files_before = OpenFiles(s.pid);
  auto conns = Open(s.port, count, "GET /scan/scan_unknown HTTP/1.1\r\n", false);
  usleep(300 * 1000);
  const double rss_after = RssMiB(s.pid);
  *held = OpenFiles(s.pid) - files_before;
  Kill(s);
  return (rss_after - rss_before) * 1024 / std::max(1, *held);
}

// A submission whose body is about `bytes` long: one file whose root holds many nodes.
std::string LargeBody(size_t bytes) {
  std::string body =
      R"({"files":[{"path":"a.py","language":"python","ast_nodes":{"type":"module","start_line":1,)"
      R"("start_column":1,"end_line":1,"end_column":1,"children":[)";
  const std::string node =
      R"({"type":"identifier","content":"ready","start_line":1,"start_column":1,"end_line":1,"end_column":6,"children":[]})";
  while (body.size() + node.size() + 10 < bytes) {
    body += node;
    body += ',';
  }
  body.back() = ']';
  body += "}}]}";
  return body;
}

// Background scans that never finish, submitted until the service says 503: how many
// it took and the memory it then holds.
void QueueBound(const std::string& program, size_t body_bytes, int* taken, double* rss_mib) {
  Service s = Start(program, {"--async-threshold", "0", "--workers", "1", "--scan-delay", "1h"});
  const std::string body = LargeBody(body_bytes);
  const std::string head = std::string("POST /scan HTTP/1.1\r\nHost: x\r\nConnection: close\r\n") + kAuth +
                           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  *taken = 0;
  for (int i = 0; i < 100; i++) {
    RawConnection conn(s.port, 60000);
    if (!conn.Send(head) || !conn.Send(body)) break;
    const std::string answer = conn.ReadToEnd();
    if (!answer.starts_with("HTTP/1.1 202")) break;
    (*taken)++;
  }
  *rss_mib = RssMiB(s.pid);
  Kill(s);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s SERVICE_BINARY [SERVICE_BINARY...]\n", argv[0]);
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);
  const int connections = static_cast<int>(std::min<rlim_t>(1000, files.rlim_cur / 2 - 100));
  const size_t queued_body = size_t{24} << 20;

  for (int i = 1; i < argc; i++) {
    const std::string program = argv[i];
    std::printf("%s\n", program.c_str());
    std::printf("  normal requests answered within 10 s under 700 slow bodies: %d of 5\n",
                AnsweredUnderSlowBodies(program, 700));
    std::fflush(stdout);
    std::printf("  SIGTERM to exit with 50 slow uploads: %.1f s (cut off at 60 s)\n", StopSeconds(program, 50, 60));
    std::fflush(stdout);
    int held = 0;
    const double per_connection = KiBPerConnection(program, connections, &held);
    std::printf("  memory per connection with part of a head (%d held open): %.1f KiB\n", held, per_connection);
    std::fflush(stdout);
    int taken = 0;
    double rss = 0;
    QueueBound(program, queued_body, &taken, &rss);
    std::printf("  background scans of %zu MiB bodies taken before 503: %d; memory then %.0f MiB (%.2f of the bodies)\n",
                queued_body >> 20, taken, rss, rss * 1024 * 1024 / (static_cast<double>(taken) * queued_body));
    std::fflush(stdout);
  }
  return 0;
}
