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

WaitingRoom::WaitingRoom(Dispatch dispatch) : dispatch_(std::move(dispatch)) {
  wake_fd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  thread_ = std::thread([this] { Loop(); });
}

WaitingRoom::~WaitingRoom() {
  Stop();
  if (wake_fd_ >= 0) ::close(wake_fd_);
}

bool WaitingRoom::AwaitRequest(std::shared_ptr<Connection> conn) {
  Clock::time_point deadline = conn->Deadline();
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
    switch (conn.Gather()) {
      case Connection::Progress::kReady: return true;
      case Connection::Progress::kGone:
        guest.conn.reset();  // the client went away
        return true;
      case Connection::Progress::kMore: guest.deadline = conn.Deadline(); break;
    }
  }
  if (now < guest.deadline) return false;
  // A request that never arrived whole: nothing is answered.
  conn.DrainAvailable();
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
  // connection that has sent no whole request, however much of it is still to come,
  // is closed.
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
