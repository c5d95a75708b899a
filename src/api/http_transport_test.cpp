// The transport's bound on answer bodies, its reuse of one connection, its redirect rule
// and its reading of answers, against real HTTP and HTTPS servers on 127.0.0.1.
#include "api/http_transport.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "api/retry_policy.h"
#include "testing/http_test_server.h"
#include "testing/scripted_server.h"
#include "testing/test_pki.h"
#include "testing/temp_dir.h"

namespace kavelo {
namespace {

using testing::LoopbackServer;

// Three of the transport's 1 MiB blocks, so that a kept body is joined from several.
constexpr size_t kLimit = size_t{3} << 20;
// At 64 KiB a piece, kLimit is 48 pieces and a 1 MiB block is 16, so the three blocks of a full
// body begin with 'a', 'q' and 'g'. Blocks joined in the wrong order, repeated or dropped
// therefore change the text and fail the comparison.
constexpr size_t kPiece = size_t{64} << 10;

// The body's bytes: each 64 KiB piece one letter, the next piece the next letter.
std::string Pattern(size_t offset, size_t length) {
  std::string out;
  // The letter depends on the absolute offset, not on the position in this string, so pieces made
  // one by one join up to exactly Pattern(0, total). Offset 65536 gives 'b', and piece 26 starts
  // again at 'a'.
  for (size_t i = offset; i < offset + length; i++) {
    out.push_back(static_cast<char>('a' + (i / kPiece) % 26));
  }
  return out;
}

// Serves `total` bytes of the pattern in pieces, chunked or with a declared length; a
// total of SIZE_MAX never ends (the loop still stops at 1 GiB, or when the client hangs
// up).
void ServePattern(LoopbackServer& server, size_t total, bool declared) {
  // Captured by value, because the handler runs on requests that arrive after this function has
  // returned and its parameters are gone.
  server.Handle("GET", "/", [=](const httplib::Request&, httplib::Response& res) {
    auto write = [=](size_t offset, httplib::DataSink& sink) {
      // For the finite totals used here the minimum is the total itself; for SIZE_MAX it is 1 GiB,
      // far beyond the 3 MiB bound under test.
      if (offset >= std::min(total, size_t{1} << 30)) {
        // In the chunked form no length is announced, so this call is what ends the body.
        sink.done();
        return true;
      }
      // The last piece shrinks to what is left: a total of kLimit + 1 gives 48 full pieces and
      // then a single byte. The check above guarantees offset < total, so the subtraction cannot
      // wrap.
      const std::string piece = Pattern(offset, std::min(kPiece, total - offset));
      // A failed write returns false, which stops the provider once the client has hung up.
      return sink.write(piece.data(), piece.size());
    };
    if (declared) {
      // The length the library asks for is ignored: each call writes one piece at most, and the
      // library calls again with the advanced offset until the declared total is out.
      res.set_content_provider(total, "application/json",
                               [write](size_t offset, size_t, httplib::DataSink& sink) {
                                 return write(offset, sink);
                               });
    } else {
      res.set_chunked_content_provider("application/json", write);
    }
  });
  server.Start();
}

TEST(HttpTransportTest, BodiesAreKeptUpToTheBound) {
  struct Row {
    std::string name;
    size_t total;
    bool declared;
    bool kept;
  } rows[] = {
      {"chunked, exactly the bound", kLimit, false, true},
      {"declared, exactly the bound", kLimit, true, true},
      {"chunked, one byte more", kLimit + 1, false, false},
      {"declared, one byte more", kLimit + 1, true, false},
      {"chunked, never ending", SIZE_MAX, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    LoopbackServer server;
    ServePattern(server, row.total, row.declared);
    HttpTransport http;
    http.SetTimeout(std::chrono::seconds(60));
    http.SetMaxBodyBytes(kLimit);

    // The request holds only views, so the temporary URL string must outlive the call; it does, as
    // it lives to the end of the full expression. The empty status list means that the body is
    // read whatever the status, so the size bound comes into play.
    Result<HttpResponse> got = http.Send({"GET", server.url() + "/", {}, "kavelo_abc_def", {}, {}});
    ASSERT_TRUE(got.has_value()) << got.error().message;
    EXPECT_EQ(got->status_code, 200);
    if (row.kept) {
      EXPECT_EQ(got->body_error, "");
      // Compared inside EXPECT_TRUE so that a mismatch prints the size and not two 3 MiB strings.
      EXPECT_TRUE(got->body == Pattern(0, kLimit)) << got->body.size() << " bytes";
    } else {
      EXPECT_EQ(got->body_error, "response body larger than 3 MiB");
      // What was received before the bound was crossed is not handed out: a refused body is empty,
      // never a truncated one, while the status above stays 200.
      EXPECT_EQ(got->body, "");
    }
  }
}

// The handle is kept from one request to the next: whatever one request set (a method, a
// body read from a file, a token, a transfer abandoned at its headers) must not leak into
// the next.
TEST(HttpTransportTest, NothingCarriesOverFromOneRequestToTheNext) {
  LoopbackServer server;
  // The answer names the method and the body size the server saw, so a leftover method or body
  // shows in the response too: the 12 bytes of {"files":[]} come back as "POST 12".
  for (const char* method : {"GET", "POST"}) {
    server.Handle(method, "/echo", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.method + " " + std::to_string(req.body.size()), "application/json");
    });
  }
  server.Handle("GET", "/refused", [](const httplib::Request&, httplib::Response& res) {
    res.status = 500;
    res.set_chunked_content_provider("application/json", [](size_t, httplib::DataSink& sink) {
      const std::string piece(kPiece, 'x');
      return sink.write(piece.data(), piece.size());  // until the client hangs up
    });
  });
  server.Start();

  testing::TempDir dir;
  // 2.5 MiB, or 2621440 bytes: not a whole number of MiB, so that the upload does not end on a MiB
  // boundary.
  const std::string from_file = Pattern(0, (size_t{5} << 20) / 2);
  const std::string path = dir.Join("body");
  {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(from_file.data(), 1, from_file.size(), f), from_file.size());
    // Closing flushes the buffered bytes; it has to happen before the file is read through the
    // descriptor opened next.
    std::fclose(f);
  }
  // Two rows send this same descriptor, so the second upload has to deliver the file from its
  // start again although the first has already read it through.
  const int fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  // Starts half a piece in, so its letters change at other offsets than those of the file and the
  // two bodies cannot be mistaken for one another.
  const std::string in_memory = Pattern(kPiece / 2, size_t{2} << 20);
  // With only 200 listed, the 500 from /refused is judged by its status and its endless body is
  // not read. The rows keep a span of this array, so it must outlive them.
  const long kOk[] = {200};

  struct Row {
    std::string name;
    std::string method;
    std::string path;
    BodyView body;
    std::string token;
    std::span<const long> body_statuses;
    long status;
    std::string answer;
  } rows[] = {
      {"a body from a file", "POST", "/echo", BodyView(fd, from_file.size()), "kavelo_a_1", {},
       200, "POST " + std::to_string(from_file.size())},
      {"then a small body in memory", "POST", "/echo", R"({"files":[]})", "kavelo_b_2", {}, 200,
       "POST 12"},
      {"then a GET", "GET", "/echo", {}, "kavelo_c_3", {}, 200, "GET 0"},
      {"then a body abandoned at its headers", "GET", "/refused", {}, "kavelo_d_4", kOk, 500, ""},
      {"then a large body in memory", "POST", "/echo", in_memory, "kavelo_e_5", {}, 200,
       "POST " + std::to_string(in_memory.size())},
      {"then an empty body", "POST", "/echo", "", "kavelo_f_6", {}, 200, "POST 0"},
      {"then the file again", "POST", "/echo", BodyView(fd, from_file.size()), "kavelo_g_7", {},
       200, "POST " + std::to_string(from_file.size())},
  };
  // One transport for all rows, made outside the loop: with a new one for each row nothing could
  // carry over and the test would prove nothing.
  HttpTransport http;
  http.SetTimeout(std::chrono::seconds(60));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Result<HttpResponse> got =
        http.Send({row.method, server.url() + row.path, row.body, row.token, row.body_statuses, {}});
    ASSERT_TRUE(got.has_value()) << got.error().message;
    EXPECT_EQ(got->status_code, row.status);
    EXPECT_EQ(got->body, row.answer);
  }
  ::close(fd);

  const std::vector<testing::RecordedRequest> seen = server.requests();
  // One request per row, neither repeated nor lost. It is an ASSERT because the loop below pairs
  // seen[i] with rows[i] by index.
  ASSERT_EQ(seen.size(), std::size(rows));
  for (size_t i = 0; i < seen.size(); i++) {
    SCOPED_TRACE(rows[i].name);
    EXPECT_EQ(seen[i].method, rows[i].method);
    EXPECT_EQ(seen[i].path, rows[i].path);
    EXPECT_EQ(seen[i].authorization, "Bearer " + rows[i].token);
    EXPECT_FALSE(seen[i].has_expect);
    if (rows[i].method == "POST") {
      EXPECT_EQ(seen[i].content_type, "application/json");
      // The descriptor is closed by now, so a body sent from the file is compared with the string
      // the file was written from.
      EXPECT_TRUE(seen[i].body == (rows[i].body.in_memory() ? std::string(rows[i].body.memory)
                                                            : from_file))
          << seen[i].body.size() << " bytes";
    } else {
      EXPECT_EQ(seen[i].body, "");
    }
  }
}

// From https a redirect may lead to https only: the body must not go out in clear text.
TEST(HttpTransportTest, NoRedirectFromHttpsToHttp) {
  // Shared by both rows and able to answer the POST properly, so a redirect wrongly followed would
  // succeed here and be noticed instead of failing for another reason.
  LoopbackServer plain;
  plain.Handle("POST", "/landing", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("{}", "application/json");
  });
  plain.Start();
  testing::TempDir dir;
  testing::TestPki pki(dir.path());
  // The certificate has to name the address the URLs use, since the transport checks the peer's
  // name against the host.
  std::optional<testing::TestPki::Leaf> leaf = pki.Issue("server", "IP:127.0.0.1");
  if (!pki.ok() || !leaf) GTEST_SKIP() << "cannot make certificates with the openssl program";
  struct Row {
    std::string name;
    bool to_plain;
  } rows[] = {{"to http", true}, {"to https", false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    LoopbackServer tls(leaf->cert, leaf->key);
    std::string target;
    // Takes target by reference because it is filled in only after the server has started; it is
    // set before the request is sent.
    tls.Handle("POST", "/scan", [&](const httplib::Request&, httplib::Response& res) {
      // A 307 repeats the method and the body, so the second hop is again a POST, the only method
      // /landing handles.
      res.status = 307;
      res.set_header("Location", target);
    });
    tls.Handle("POST", "/landing", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("{}", "application/json");
    });
    tls.Start();
    target = (row.to_plain ? plain.url() : tls.url()) + "/landing";
    HttpTransport http;
    http.SetTimeout(std::chrono::seconds(30));
    NetworkSettings trust;
    // Without this authority the test certificate would fail verification, and neither row would
    // get as far as the redirect.
    trust.ca_file = pki.ca();
    http.SetNetwork(trust);

    Result<HttpResponse> got =
        http.Send({"POST", tls.url() + "/scan", R"({"files":[]})", "kavelo_abc_def", {}, {}});
    if (row.to_plain) {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error().message,
                "refused to follow a redirect from https to " + plain.url() + "/landing");
      // Only /scan was reached; in the other row the second request is /landing on the same
      // server.
      EXPECT_EQ(tls.requests().size(), 1u);
    } else {
      ASSERT_TRUE(got.has_value()) << got.error().message;
      EXPECT_EQ(got->status_code, 200);
      EXPECT_EQ(tls.requests().size(), 2u);
    }
  }
  // Checked after both rows: the refusal must come before anything is sent to the plain server,
  // not after.
  EXPECT_TRUE(plain.requests().empty());
}

// Answers as servers and proxies really write them, each read to its end or refused.
TEST(HttpTransportTest, AnswersOfEveryFraming) {
  struct Row {
    std::string name;
    std::string answer;
    bool close_after;
    long status;         // 0: the request fails
    std::string body;    // or the start of the failure, or of the body's error
    bool body_error;
  } rows[] = {
      {"an interim answer first", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok",
       false, 200, "ok", false},
      {"chunks with an extension and a trailer",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2;x=y\r\nok\r\n1\r\n!\r\n0\r\nX-T: 1\r\n\r\n",
       false, 200, "ok!", false},
      {"until the connection ends", "HTTP/1.0 200 OK\r\n\r\nall of it", true, 200, "all of it", false},
      {"bare line feeds", "HTTP/1.1 201 Created\nContent-Length: 2\n\nok", false, 201, "ok", false},
      {"a body cut short", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nok", true, 200,
       "body cut short: the server closed the connection before the body's end", true},
      {"lengths that disagree", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nok",
       false, 0, "conflicting Content-Length from the server", false},
      {"not HTTP at all", "SSH-2.0-OpenSSH_9.2\r\n\r\n", true, 0, "malformed status line", false},
      {"no answer at all", "", true, 0, "empty reply from the server", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    testing::ScriptedServer server({{row.answer, row.close_after}});
    HttpTransport http;
    http.SetTimeout(std::chrono::seconds(30));
    Result<HttpResponse> got =
        http.Send({"GET", "http://127.0.0.1:" + std::to_string(server.port()) + "/", {}, "", {}, {}});
    if (row.status == 0) {
      ASSERT_FALSE(got.has_value());
      // Only the start is compared, so the message may go on with further detail.
      EXPECT_TRUE(got.error().message.starts_with(row.body)) << got.error().message;
      // An answer that breaks the protocol, or none at all, must not be classed as worth retrying.
      EXPECT_FALSE(isRetryableError(got.error())) << got.error().message;
      continue;
    }
    ASSERT_TRUE(got.has_value()) << got.error().message;
    EXPECT_EQ(got->status_code, row.status);
    if (row.body_error) {
      // The status line did arrive, so Send succeeds and the fault is reported here: 5 bytes were
      // declared and 2 came before the close.
      EXPECT_EQ(got->body_error, row.body);
    } else {
      EXPECT_EQ(got->body_error, "");
      // For the chunked row, "2;x=y" yields "ok" with the extension ignored, "1" yields "!", and
      // the zero chunk and its trailer add nothing: "ok!".
      EXPECT_EQ(got->body, row.body);
    }
  }
}

// A server may close a kept connection between requests without saying so: the next
// request goes out again over a new one instead of failing.
TEST(HttpTransportTest, KeptConnectionClosedByTheServerIsReplaced) {
  const std::string ok = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
  // The answers carry no Connection header, so the client is not told of the two closes. Requests
  // 1 and 2 each use up a connection, request 3 opens the third, and request 4 reuses it.
  testing::ScriptedServer server({{ok, true}, {ok, true}, {ok, false}, {ok, false}});
  HttpTransport http;
  http.SetTimeout(std::chrono::seconds(30));
  for (int i = 0; i < 4; i++) {
    SCOPED_TRACE(i);
    Result<HttpResponse> got =
        http.Send({"GET", "http://127.0.0.1:" + std::to_string(server.port()) + "/", {}, "", {}, {}});
    ASSERT_TRUE(got.has_value()) << got.error().message;
    EXPECT_EQ(got->body, "ok");
  }
  // The last two shared one.
  EXPECT_EQ(server.connections(), 3);
}

}  // namespace
}  // namespace kavelo
