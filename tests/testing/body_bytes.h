#ifndef KAVELO_TESTING_BODY_BYTES_H_
#define KAVELO_TESTING_BODY_BYTES_H_

#include <unistd.h>

#include <string>

#include "base/request_body.h"

namespace kavelo::testing {

// The bytes a sender reads from a body, wherever it is kept.
inline std::string BodyBytes(const BodyView& view) {
  if (view.in_memory()) return std::string(view.memory);
  std::string out(view.size, '\0');
  size_t done = 0;
  while (done < out.size()) {
    ssize_t n = ::pread(view.fd, out.data() + done, out.size() - done, static_cast<off_t>(done));
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  out.resize(done);
  return out;
}

}  // namespace kavelo::testing

#endif  // KAVELO_TESTING_BODY_BYTES_H_
