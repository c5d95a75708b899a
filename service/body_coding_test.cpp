/*
 * Checks the coding names and the --encodings list, then the zstd decoder by itself, and last a
 * real ScanServer reached over loopback HTTP. The Zstd and Gzip helpers pack the bodies that the
 * later tests send. CodingService owns the server and the thread that runs it, so each test gets
 * its own instance with its own options.
 */
#include "service/body_coding.h"

#include <zlib.h>
#include <zstd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "service/scan_server.h"
#include "service/test_node_maps.h"

namespace kavelo::service {
namespace {

using namespace std::chrono_literals;
using testing::N;
using testing::Text;

constexpr char kToken[] = "kavelo_test_token";

TEST(BodyCodingTest, ContentEncodingNames) {
  const struct {
    const char* header;
    std::optional<BodyCoding> coding;
  } cases[] = {
      {"", BodyCoding::kIdentity},     {"identity", BodyCoding::kIdentity},
      {" ZSTD ", BodyCoding::kZstd},   {"gzip", BodyCoding::kGzip},
      {"x-gzip", BodyCoding::kGzip},   {"br", std::nullopt},
      {"gzip, zstd", std::nullopt},    {"deflate", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadBodyCoding(c.header), c.coding) << c.header;
}

TEST(BodyCodingTest, EncodingsFlag) {
  EXPECT_EQ(ReadAcceptedCodings("zstd")->Advertisement(), "zstd");
  // The advertised order is fixed and does not follow the order of the list.
  EXPECT_EQ(ReadAcceptedCodings("gzip, zstd")->Advertisement(), "zstd, gzip");
  EXPECT_EQ(ReadAcceptedCodings("none")->Advertisement(), "");
  EXPECT_FALSE(ReadAcceptedCodings("zstd,br"));
  // An empty list is an error; reading no coding has to be asked for with "none".
  EXPECT_FALSE(ReadAcceptedCodings(""));
}

std::string Zstd(const std::string& data, int level = 1) {
  std::string out(ZSTD_compressBound(data.size()), '\0');
  // The buffer starts at the worst-case size and is then cut to the length ZSTD_compress returns.
  out.resize(ZSTD_compress(out.data(), out.size(), data.data(), data.size(), level));
  return out;
}

std::string Gzip(const std::string& data) {
  z_stream z{};
  // Adding 16 to the 15 window bits makes zlib write a gzip header and trailer instead of its own.
  deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, data.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  // One call finishes the stream because deflateBound sized the output for it.
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

TEST(ZstdBodyDecoderTest, DecodesInAnyPiecesAndRefusesDamage) {
  std::string data;
  // Comes to 608,890 bytes, so the output needs at least three pieces of 256 KiB.
  for (int i = 0; i < 20000; i++) data += "{\"type\":\"identifier\",\"n\":" + std::to_string(i) + "}";
  const std::string packed = Zstd(data);
  // Steps of 1 and 7 bytes split the frame's header and blocks across Feed calls; the last step
  // passes the whole frame at once.
  for (size_t piece : {size_t{1}, size_t{7}, packed.size()}) {
    ZstdBodyDecoder decoder;
    std::string out;
    for (size_t at = 0; at < packed.size(); at += piece) {
      ASSERT_TRUE(decoder.Feed(std::string_view(packed).substr(at, piece), [&](std::string_view p) {
        out.append(p);
        return true;
      }));
    }
    EXPECT_TRUE(decoder.Complete());
    EXPECT_EQ(out, data) << piece;
  }
  // Cut short: whole pieces decode, but the frame never ends.
  ZstdBodyDecoder cut;
  auto drop = [](std::string_view) { return true; };
  // Missing input is no error to Feed, which returns true here; Complete is what tells a cut body
  // from a whole one.
  EXPECT_TRUE(cut.Feed(std::string_view(packed).substr(0, packed.size() / 2), drop));
  EXPECT_FALSE(cut.Complete());
  ZstdBodyDecoder garbage;
  EXPECT_FALSE(garbage.Feed("{\"files\":[]}", drop));
}

TEST(ZstdBodyDecoderTest, StopsWhereTheReaderStops) {
  // 64 MiB of zeros packs into a few kilobytes; the reader's refusal ends the work at
  // its first piece instead of after the whole expansion.
  const std::string packed = Zstd(std::string(size_t{64} << 20, '\0'));
  ASSERT_LT(packed.size(), 100000u);
  ZstdBodyDecoder decoder;
  size_t seen = 0;
  EXPECT_FALSE(decoder.Feed(packed, [&](std::string_view piece) {
    seen += piece.size();
    // Pieces hold at most 256 KiB, so the one that reaches 1 MiB leaves seen at no more than 1.25
    // MiB, below the 2 MiB checked afterwards.
    return seen < (size_t{1} << 20);
  }));
  EXPECT_LT(seen, size_t{2} << 20);
}

// The service on a free loopback port, served from a thread of the test.
class CodingService {
 public:
  explicit CodingService(ServiceOptions options) {
    // Port 0 lets the system choose a free port. Bind reports it before the thread starts, so
    // port_ is set by the time a test can call Post.
    options.port = 0;
    options.log = nullptr;
    server_ = std::make_unique<ScanServer>(options, std::nullopt);
    port_ = server_->Bind().value_or(0);
    thread_ = std::thread([this] { (void)server_->Run(); });
  }
  ~CodingService() {
    // Stop has to come before join, which waits for Run to return; destroying a std::thread that
    // is still joinable would end the process.
    server_->Stop();
    thread_.join();
  }
  httplib::Result Post(const std::string& body, const std::string& coding) {
    httplib::Client c("127.0.0.1", port_);
    c.set_read_timeout(30s);
    httplib::Headers headers = {{"Authorization", std::string("Bearer ") + kToken}};
    // An empty coding sends no Content-Encoding header at all.
    if (!coding.empty()) headers.emplace("Content-Encoding", coding);
    return c.Post("/scan", headers, body, "application/json");
  }

 private:
  std::unique_ptr<ScanServer> server_;
  int port_ = 0;
  std::thread thread_;
};

std::string CleanFile() {
  return testing::RequestBody("python", N("module", 1, 1, 2, 1, {N("expression_statement", 1, 1, 1, 10,
                                                                   {Text("identifier", "ready")})}));
}

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(CodedSubmissionTest, EachCodingIsReadAndEveryAnswerAdvertises) {
  // The process id in the name keeps test processes running at the same time out of each other's
  // directory.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("kavelo-coding-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  ServiceOptions options;
  options.record_bodies = dir.string();
  CodingService service(options);
  const std::string body = CleanFile();

  // An unknown coding is answered with 415, while a known coding whose bytes are damaged or cut
  // short gets 400.
  const struct {
    std::string sent;
    std::string coding;
    int status;
  } cases[] = {
      {body, "", 200},
      {Zstd(body), "zstd", 200},
      {Gzip(body), "gzip", 200},
      {body, "compress", 415},
      {"not zstd at all", "zstd", 400},
      {Zstd(body).substr(0, 20), "zstd", 400},
  };
  for (const auto& c : cases) {
    auto res = service.Post(c.sent, c.coding);
    ASSERT_TRUE(res) << c.coding;
    EXPECT_EQ(res->status, c.status) << c.coding;
    EXPECT_EQ(res->get_header_value("Accept-Encoding"), "zstd, gzip") << c.coding;
  }
  // The three accepted bodies arrived as the same bytes.
  EXPECT_EQ(ReadAll(dir / "000000-identity.json"), body);
  EXPECT_EQ(ReadAll(dir / "000001-zstd.json"), body);
  EXPECT_EQ(ReadAll(dir / "000002-gzip.json"), body);
  // Three entries for six requests show that the refused bodies were not recorded.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 3);
  std::filesystem::remove_all(dir);
}

TEST(CodedSubmissionTest, ServiceThatReadsNoCodingRefusesThemAndAdvertisesNothing) {
  ServiceOptions options;
  options.encodings = *ReadAcceptedCodings("none");
  CodingService service(options);
  auto plain = service.Post(CleanFile(), "");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->status, 200);
  EXPECT_FALSE(plain->has_header("Accept-Encoding"));
  auto packed = service.Post(Zstd(CleanFile()), "zstd");
  ASSERT_TRUE(packed);
  EXPECT_EQ(packed->status, 415);
  // The refusal still carries the header, now naming "identity", whereas the accepted answer above
  // has none.
  EXPECT_EQ(packed->get_header_value("Accept-Encoding"), "identity");
}

TEST(CodedSubmissionTest, DecodedBodyIsHeldToTheBodyLimit) {
  ServiceOptions options;
  options.max_body = 1 << 20;
  CodingService service(options);
  // Eight MiB of spaces pack to far less than the 1 MiB limit, so only the decoded size can bring
  // the 413.
  auto res = service.Post(Zstd(std::string(size_t{8} << 20, ' ')), "zstd");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 413);
}

}  // namespace
}  // namespace kavelo::service
