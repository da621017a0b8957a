#pragma once

#include <filesystem>

namespace vantrel::testing {

// PEM files of a certificate authority made for one test run and of a server certificate it signed for
// 127.0.0.1 and localhost.
struct TestCertificates {
  std::filesystem::path ca_certificate;
  std::filesystem::path server_certificate;
  std::filesystem::path server_key;
};

// Makes fresh keys and certificates (valid from an hour ago for two days) in `dir`. Throws on failure.
TestCertificates make_test_certificates(const std::filesystem::path& dir);

}  // namespace vantrel::testing
