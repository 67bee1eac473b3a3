// Signing keys for tests: the build's throw-away publisher, which the tests
// trust, and fresh keys of somebody else, which nothing trusts; signing with
// either through the program's signer (the appended layout).
#pragma once
#include <string>

namespace testing_support {

struct SigningKey {
  std::string key = VORNIK_SIGNING_KEY;
  std::string certificate = VORNIK_SIGNING_CERT;
};

// A fresh self-signed key made under folder (the openssl command line).
// Fails the test when it cannot be made.
SigningKey MakeForeignKey(const std::string& folder);

// Signs in into out with key (the build's by default); false when the signer
// fails.
bool SignAppendedWith(const std::string& in, const std::string& out,
                      const SigningKey& key = SigningKey());

}  // namespace testing_support
