#ifndef KAVELO_SERVICE_WAITING_ROOM_H_
#define KAVELO_SERVICE_WAITING_ROOM_H_

#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "base/duration.h"
#include "service/connection.h"

namespace kavelo::service {

// Holds connections that have nothing for a thread to do: those whose next request
// has not fully arrived, head and body (idle kept-alive connections and clients that
// send slowly), and requests that must wait for something before they can be
// answered (a status query for a scan still running). One thread watches them all,
// so none of them takes a thread of the pool; a connection leaves the room through
// `dispatch` once its request is whole or its wait is over, or is closed when it
// misses its deadline (Connection::Deadline).
class WaitingRoom {
 public:
  using Dispatch = std::function<void(std::shared_ptr<Connection>)>;
  using ReadyTest = std::function<bool()>;

  explicit WaitingRoom(Dispatch dispatch);
  ~WaitingRoom();
  WaitingRoom(const WaitingRoom&) = delete;
  WaitingRoom& operator=(const WaitingRoom&) = delete;

  // Holds `conn` until its request is whole (Connection::Gather). False, with the
  // connection left to the caller, once the room has stopped.
  bool AwaitRequest(std::shared_ptr<Connection> conn);
  // Holds `conn` until `ready` passes or `deadline` comes; in the second case the
  // connection leaves with waited_out set. False once the room has stopped.
  bool AwaitReady(std::shared_ptr<Connection> conn, ReadyTest ready, Clock::time_point deadline);

  // Closes the connections whose request is still arriving, at once, lets every
  // waiting request go (waited out), and ends the thread. Later calls of the Await
  // functions fail.
  void Stop();

 private:
  struct Guest {
    std::shared_ptr<Connection> conn;
    ReadyTest ready;  // empty for a connection whose request is arriving
    Clock::time_point deadline;
  };

  bool Admit(Guest guest);
  void Loop();
  // Whether the guest is done waiting; it is then dispatched or closed by the caller.
  bool Settled(Guest& guest, bool readable, Clock::time_point now);

  Dispatch dispatch_;
  int wake_fd_ = -1;
  std::mutex mu_;
  std::vector<Guest> arriving_;
  bool stopped_ = false;
  std::thread thread_;
};

}  // namespace kavelo::service

#endif  // KAVELO_SERVICE_WAITING_ROOM_H_
