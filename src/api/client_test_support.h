#ifndef KAVELO_API_CLIENT_TEST_SUPPORT_H_
#define KAVELO_API_CLIENT_TEST_SUPPORT_H_

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "api/client.h"
#include "testing/http_test_server.h"

namespace kavelo::testing {

// A clock that moves only when the client sleeps on it, so back-off and poll waits cost
// nothing and elapsed times print as "0s".
struct FakeTiming {
  Client::Clock::time_point now{std::chrono::hours(1)};
  std::vector<Duration> sleeps;

  Client::Timing Get() {
    return {[this] { return now; },
            [this](Duration d) {
              sleeps.push_back(d);
              now += d;
            }};
  }
};

struct Reply {
  int status;
  std::string body;
};

// Answers method+pattern with the replies in turn; the last one is repeated.
inline void Script(LoopbackServer& server, const std::string& method, const std::string& pattern,
                   std::vector<Reply> replies) {
  struct State {
    std::mutex mu;
    std::vector<Reply> replies;
    size_t next = 0;
  };
  auto state = std::make_shared<State>();
  state->replies = std::move(replies);
  server.Handle(method, pattern, [state](const httplib::Request&, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(state->mu);
    const Reply& r = state->replies[std::min(state->next, state->replies.size() - 1)];
    state->next++;
    res.status = r.status;
    res.set_content(r.body, "application/json");
  });
}

// A client of base_url with a fake clock (when given) and the token "kavelo_abc_def".
inline std::unique_ptr<Client> MakeClient(const std::string& base_url, FakeTiming* timing) {
  auto client = std::make_unique<Client>("kavelo_abc_def", base_url);
  if (timing != nullptr) client->SetTiming(timing->Get());
  return client;
}

inline constexpr char kResultBody[] =
    R"({"scan_id":"s1","ai_readiness_score":90,"findings":[{"finding_type":"naming",)"
    R"("severity":"high","message":"m","start_line":3,"start_column":1,"end_line":4}]})";

}  // namespace kavelo::testing

#endif  // KAVELO_API_CLIENT_TEST_SUPPORT_H_
