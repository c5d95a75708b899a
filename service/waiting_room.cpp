#include "service/waiting_room.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace kavelo::service {
namespace {

// How often waiting requests look whether what they wait for has happened.
constexpr auto kReadyCheck = std::chrono::milliseconds(20);

}  // namespace

WaitingRoom::WaitingRoom(Duration header_limit, Duration idle_limit, Dispatch dispatch)
    : header_limit_(header_limit), idle_limit_(idle_limit), dispatch_(std::move(dispatch)) {
  wake_fd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  thread_ = std::thread([this] { Loop(); });
}

WaitingRoom::~WaitingRoom() {
  Stop();
  if (wake_fd_ >= 0) ::close(wake_fd_);
}

bool WaitingRoom::AwaitHead(std::shared_ptr<Connection> conn) {
  Clock::time_point deadline = conn->head_started ? *conn->head_started + header_limit_
                                                  : Clock::now() + idle_limit_;
  return Admit({std::move(conn), nullptr, deadline});
}

bool WaitingRoom::AwaitReady(std::shared_ptr<Connection> conn, ReadyTest ready,
                             Clock::time_point deadline) {
  return Admit({std::move(conn), std::move(ready), deadline});
}

bool WaitingRoom::Admit(Guest guest) {
  {
    std::lock_guard lock(mu_);
    if (stopped_) return false;
    arriving_.push_back(std::move(guest));
  }
  uint64_t one = 1;
  (void)::write(wake_fd_, &one, sizeof one);
  return true;
}

void WaitingRoom::Stop() {
  {
    std::lock_guard lock(mu_);
    if (stopped_) return;
    stopped_ = true;
  }
  uint64_t one = 1;
  (void)::write(wake_fd_, &one, sizeof one);
  if (thread_.joinable()) thread_.join();
}

bool WaitingRoom::Settled(Guest& guest, bool readable, Clock::time_point now) {
  Connection& conn = *guest.conn;
  if (guest.ready) {
    if (guest.ready()) return true;
    if (now < guest.deadline) return false;
    conn.waited_out = true;
    return true;
  }
  if (readable) {
    const bool had_bytes = conn.head_started.has_value();
    if (!conn.ReadAvailable()) {
      guest.conn.reset();  // the client went away
      return true;
    }
    if (conn.HeadComplete() || conn.BufferFull()) return true;
    if (!had_bytes && conn.head_started) guest.deadline = *conn.head_started + header_limit_;
  }
  if (now < guest.deadline) return false;
  // A head that never ended: nothing is answered, and the bytes already sent are
  // drained so that the close does not reset the connection.
  if (conn.head_started) conn.CloseLingering();
  guest.conn.reset();
  return true;
}

void WaitingRoom::Loop() {
  std::vector<Guest> guests;
  std::vector<pollfd> fds;
  while (true) {
    bool stopping;
    {
      std::lock_guard lock(mu_);
      for (Guest& g : arriving_) guests.push_back(std::move(g));
      arriving_.clear();
      stopping = stopped_;
    }
    if (stopping) break;

    fds.assign(1, pollfd{wake_fd_, POLLIN, 0});
    Clock::time_point wake = Clock::now() + std::chrono::seconds(1);
    for (const Guest& g : guests) {
      // Requests that wait are not read from: their next bytes belong to the next
      // request, which comes after the answer.
      fds.push_back(pollfd{g.ready ? -1 : g.conn->socket(), POLLIN, 0});
      wake = std::min(wake, g.ready ? Clock::now() + kReadyCheck : g.deadline);
    }
    auto wait_ms = std::chrono::duration_cast<std::chrono::milliseconds>(wake - Clock::now()).count();
    int ready = ::poll(fds.data(), fds.size(), static_cast<int>(std::clamp<int64_t>(wait_ms + 1, 0, 1000)));
    if (ready < 0 && errno != EINTR) continue;
    if (fds[0].revents != 0) {
      uint64_t count;
      (void)::read(wake_fd_, &count, sizeof count);
    }

    const Clock::time_point now = Clock::now();
    std::vector<std::shared_ptr<Connection>> leaving;
    size_t kept = 0;
    for (size_t i = 0; i < guests.size(); i++) {
      Guest& g = guests[i];
      if (Settled(g, fds[i + 1].revents != 0, now)) {
        if (g.conn) leaving.push_back(std::move(g.conn));
      } else {
        if (kept != i) guests[kept] = std::move(g);
        kept++;
      }
    }
    guests.resize(kept);
    for (std::shared_ptr<Connection>& conn : leaving) dispatch_(std::move(conn));
  }

  // Stopping: a request that waits is answered now (it finds the service stopping); a
  // connection that has sent no whole request is closed.
  std::lock_guard lock(mu_);
  for (Guest& g : arriving_) guests.push_back(std::move(g));
  arriving_.clear();
  for (Guest& g : guests) {
    if (g.ready) {
      g.conn->waited_out = true;
      dispatch_(std::move(g.conn));
    }
  }
}

}  // namespace kavelo::service
