// What the flow starts: only a package signed by a trusted publisher, and
// exactly the bytes it checked.
#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Common/FlowMessages.h"
#include "DeploymentValues.h"
#include "FlowTestSupport.h"
#include "SignerPins.h"
#include "platform/Encoding.h"
#include "support/TestSigning.h"

namespace flow_test {
namespace {

namespace fs = std::filesystem;

std::string Installer(const char* variant) {
  return std::string(VORNIK_PRODUCT_INSTALLER_DIR) + "/" + variant;
}

// The unsigned installer padded past the main download's 1 MiB minimum.
std::string PaddedUnsigned(const std::string& folder) {
  const std::string padded = folder + "/padded";
  std::string bytes = testing_support::ReadFile(Installer("vornik-product-installer-unsigned"));
  bytes.resize(bytes.size() + 1100000, '\0');
  testing_support::WriteFile(padded, bytes);
  return padded;
}

struct RefusedCase {
  const char* name;
  std::function<std::string(const std::string& folder)> make;
};

class RefusedPackageTest : public FlowTest, public ::testing::WithParamInterface<RefusedCase> {};

// The digest is right (the server announces the served file's own), so the
// signature alone refuses: DL014, and nothing is started.
TEST_P(RefusedPackageTest, StopsBeforeTheInstaller) {
  const std::string folder = env_.Root() + "/made";
  fs::create_directories(folder);
  ServeInstaller(GetParam().make(folder));
  RunFlow();
  EXPECT_EQ(messages_.Numbers(), (std::vector<uint32_t>{WM_VERIFY_STARTED, WM_MD5_FAILED}));
  EXPECT_EQ(report_.Labels("Other", "FlowError"), std::vector<std::string>{"DL014"});
  EXPECT_FALSE(log_.HasPrefix(" [Download File Path]: "));
  EXPECT_FALSE(fs::exists(InstallFolder()));
}

INSTANTIATE_TEST_SUITE_P(
    Packages, RefusedPackageTest,
    ::testing::Values(
        RefusedCase{"SignedBySomebodyElse",
                    [](const std::string& folder) {
                      const std::string signedCopy = folder + "/foreign-signed";
                      EXPECT_TRUE(testing_support::SignAppendedWith(
                          PaddedUnsigned(folder), signedCopy,
                          testing_support::MakeForeignKey(folder)));
                      return signedCopy;
                    }},
        RefusedCase{"Unsigned", PaddedUnsigned},
        RefusedCase{"TruncatedAfterSigning",
                    [](const std::string& folder) {
                      std::string bytes =
                          testing_support::ReadFile(Installer("vornik-product-installer-large"));
                      bytes.resize(bytes.size() - 100);
                      testing_support::WriteFile(folder + "/truncated", bytes);
                      return folder + "/truncated";
                    }}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

std::string BuildCertificateFingerprint() {
  std::FILE* file = std::fopen(VORNIK_SIGNING_CERT, "r");
  X509* certificate = file ? PEM_read_X509(file, nullptr, nullptr, nullptr) : nullptr;
  if (file) std::fclose(file);
  const std::string fingerprint =
      certificate ? signature::SignerPins::CertificateFingerprint(certificate) : "";
  X509_free(certificate);
  return fingerprint;
}

// The services file without its test publisher: only the product
// configuration decides whom to trust.
void ForgetTheTestPublisher(const std::string& services) {
  std::string text = testing_support::ReadFile(services);
  const size_t at = text.find("trusted_signer=");
  ASSERT_NE(at, std::string::npos);
  text.erase(at, text.find('\n', at) + 1 - at);
  testing_support::WriteFile(services, text);
  deployment::ReloadForTesting();
}

// Another package pins another publisher: the build's, by its certificate's
// fingerprint, so its installer is trusted without any services file.
TEST_F(FlowTest, ThePackagesPinnedPublisherIsTrusted) {
  ServeInstaller(Installer("vornik-product-installer-large"));
  ForgetTheTestPublisher(env_.Root() + "/services.txt");
  UseProductLabel("Trusted_signer", BuildCertificateFingerprint());
  RunFlow();
  ExpectInstalledAndLaunched();
  EXPECT_TRUE(log_.Contains(" Trusted signers of the product: 1"));
}

TEST_F(FlowTest, WithoutAnyPinnedPublisherNothingIsTrusted) {
  ServeInstaller(Installer("vornik-product-installer-large"));
  ForgetTheTestPublisher(env_.Root() + "/services.txt");
  RunFlow();
  EXPECT_TRUE(log_.Contains(" No trusted signer: no signature can be accepted"));
  EXPECT_TRUE(log_.HasPrefix(" VerifyEmbeddedSignature result is -2146762748, "
                             "The signature is present, but not trusted."));
  EXPECT_EQ(messages_.Numbers(), (std::vector<uint32_t>{WM_VERIFY_STARTED, WM_MD5_FAILED}));
  EXPECT_FALSE(fs::exists(InstallFolder()));
}

// Another file is renamed over the package between its check and its start:
// what starts is still the checked installer.
TEST_F(FlowTest, APackageSwappedAfterItsCheckStartsTheCheckedBytes) {
  ServeInstaller(Installer("vornik-product-installer-large"));
  const std::string marker = env_.Root() + "/swapped-program-ran";
  const std::string swapped = env_.Root() + "/swapped";
  testing_support::WriteFile(swapped, "#!/bin/sh\ntouch '" + marker + "'\n");
  fs::permissions(swapped, fs::perms::owner_all);
  bool swappedIn = false;
  window_->SetBeforeInstallerStartForTesting([&](const std::wstring& packagePath) {
    swappedIn = std::rename(swapped.c_str(), platform::ToUtf8(packagePath).c_str()) == 0;
  });
  RunFlow();
  EXPECT_TRUE(swappedIn);
  ExpectInstalledAndLaunched();
  EXPECT_FALSE(fs::exists(marker));
}

}  // namespace
}  // namespace flow_test
