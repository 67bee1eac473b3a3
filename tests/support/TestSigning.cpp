#include "support/TestSigning.h"

#include <gtest/gtest.h>

#include "support/ChildProcess.h"

namespace testing_support {

SigningKey MakeForeignKey(const std::string& folder) {
  SigningKey made;
  made.key = folder + "/foreign-key.pem";
  made.certificate = folder + "/foreign-cert.pem";
  ChildProcess openssl(VORNIK_OPENSSL,
                       {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "30", "-subj",
                        "/O=Somebody else/CN=Not the maker", "-keyout", made.key, "-out",
                        made.certificate},
                       folder + "/foreign-key.output");
  EXPECT_TRUE(openssl.Started());
  EXPECT_EQ(openssl.Wait(60000), 0);
  return made;
}

bool SignAppendedWith(const std::string& in, const std::string& out, const SigningKey& key) {
  ChildProcess sign(VORNIK_SIGN_EXE, {key.key, key.certificate, in, out}, out + ".output");
  return sign.Started() && sign.Wait(60000) == 0;
}

}  // namespace testing_support
