#ifndef KAVELO_TESTING_TEST_PKI_H_
#define KAVELO_TESTING_TEST_PKI_H_

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

namespace kavelo::testing {

// Throwaway certificates for TLS tests, made by the openssl program in a folder the
// test owns: an authority of its own, and server certificates it signs.
class TestPki {
 public:
  struct Leaf {
    std::string cert;  // PEM files
    std::string key;
  };

  // Makes the authority "name" in `dir`; ok() is false when that failed (no openssl).
  TestPki(std::string dir, const std::string& name = "ca") : dir_(std::move(dir)) {
    ca_ = dir_ + "/" + name + ".pem";
    ca_key_ = dir_ + "/" + name + ".key";
    ok_ = Run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
              " -subj '/CN=kavelo test " + name + "' -keyout " + ca_key_ + " -out " + ca_);
  }

  bool ok() const { return ok_; }
  // The authority's certificate: what a client must trust.
  const std::string& ca() const { return ca_; }

  // A server certificate for `alt_names` (as subjectAltName: "IP:127.0.0.1,DNS:localhost")
  // signed by the authority, valid for `days` from now; -1 makes one that has expired.
  std::optional<Leaf> Issue(const std::string& name, const std::string& alt_names, int days = 1) const {
    Leaf leaf{dir_ + "/" + name + ".pem", dir_ + "/" + name + ".key"};
    const std::string csr = dir_ + "/" + name + ".csr";
    const std::string ext = dir_ + "/" + name + ".ext";
    std::ofstream(ext) << "subjectAltName=" << alt_names << "\n";
    if (!Run("openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj /CN=" + name +
             " -keyout " + leaf.key + " -out " + csr) ||
        !Run("openssl x509 -req -in " + csr + " -CA " + ca_ + " -CAkey " + ca_key_ + " -set_serial " +
             std::to_string(++serial_) + " -days " + std::to_string(days) + " -extfile " + ext +
             " -out " + leaf.cert)) {
      return std::nullopt;
    }
    return leaf;
  }

 private:
  static bool Run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
  }

  std::string dir_;
  std::string ca_;
  std::string ca_key_;
  bool ok_ = false;
  mutable int serial_ = 1;
};

}  // namespace kavelo::testing

#endif  // KAVELO_TESTING_TEST_PKI_H_
