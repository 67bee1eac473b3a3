// Only pinned publishers count: a sound signature by anybody else is "present,
// but not trusted", in both layouts.
#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "AppendedSignatureFormat.h"
#include "SignatureTestSupport.h"
#include "SignatureTrust.h"
#include "SignerPins.h"
#include "platform/Encoding.h"
#include "support/TestEnvironment.h"

namespace {

using namespace signature;
using signature_test::ReadBytes;
using signature_test::SigningKey;
using signature_test::WriteBytes;

// kValid is the verdict for a sound signature by a pinned signer, kNotTrusted for a sound
// signature by anyone else, and kBadDigest for changed content.
constexpr TrustVerdict kValid = Verdict(kTrustSuccess);
constexpr TrustVerdict kNotTrusted = Verdict(kTrustSubjectNotTrusted);
constexpr TrustVerdict kBadDigest = Verdict(kTrustBadDigest);

using X509Ptr = std::unique_ptr<X509, decltype(&X509_free)>;

// Returns an empty pointer when the file cannot be opened or holds no PEM certificate. The FILE is
// closed in both cases, and X509_free releases the certificate.
X509Ptr LoadCertificate(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "r");
  X509Ptr certificate(file ? PEM_read_X509(file, nullptr, nullptr, nullptr) : nullptr, X509_free);
  if (file) std::fclose(file);
  return certificate;
}

// Puts a colon before every pair after the first, so "abcd" becomes "ab:cd".
std::string WithColons(const std::string& hex) {
  std::string text;
  for (size_t i = 0; i < hex.size(); i += 2) text += (i ? ":" : "") + hex.substr(i, 2);
  return text;
}

// The cases show what AddFingerprints accepts: either letter case, colon-separated pairs,
// surrounding blanks, and ';' or ',' between entries. It counts as rejected a wrong length, a
// non-hex character and a prefix. An empty text adds nothing and rejects nothing.
TEST(SignerPinsTest, FingerprintTexts) {
  const X509Ptr build = LoadCertificate(VORNIK_SIGNING_CERT);
  ASSERT_TRUE(build);
  const std::string hex = SignerPins::CertificateFingerprint(build.get());
  ASSERT_EQ(hex.size(), 64u);
  std::string upper = hex;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct Case {
    std::string text;
    size_t added;
    size_t rejected;
    bool trusts;
  };
  const Case cases[] = {
      {hex, 1, 0, true},
      {upper, 1, 0, true},
      {WithColons(hex), 1, 0, true},
      {" \t" + hex + " ;\n", 1, 0, true},
      {"", 0, 0, false},
      {hex.substr(0, 63), 0, 1, false},
      {hex + "0", 0, 1, false},
      {hex.substr(0, 62) + "zz", 0, 1, false},
      {std::string(64, '0') + "," + hex, 2, 0, true},
      {"sha256:" + hex, 0, 1, false},
  };
  for (const Case& c : cases) {
    SignerPins pins;
    // Starting at 99 makes a call that leaves rejected untouched fail the check.
    size_t rejected = 99;
    EXPECT_EQ(pins.AddFingerprints(c.text, &rejected), c.added) << c.text;
    EXPECT_EQ(rejected, c.rejected) << c.text;
    EXPECT_EQ(pins.Trusts(build.get()), c.trusts) << c.text;
  }
}

// Only a regular file yields certificates. The cases are two certificates in one file, a missing
// file, text without a certificate, a file of 1 MiB plus one byte, a named pipe, a symbolic link
// to the real certificate, and a directory. A fault text must be set exactly when nothing was
// added.
TEST(SignerPinsTest, CertificateFiles) {
  testing_support::TestEnvironment env;
  const std::string folder = env.Root() + "/pem";
  std::filesystem::create_directories(folder);
  const SigningKey foreign = signature_test::MakeForeignKey(folder);
  WriteBytes(folder + "/both.pem", ReadBytes(VORNIK_SIGNING_CERT) + ReadBytes(foreign.certificate));
  WriteBytes(folder + "/text.pem", "no certificate here\n");
  WriteBytes(folder + "/huge.pem", std::string(1024 * 1024 + 1, 'A'));
  // mkfifo and symlink return 0 on success. The ASSERT stops the test when the folder does not
  // allow them.
  ASSERT_EQ(mkfifo((folder + "/pipe.pem").c_str(), 0600), 0);
  ASSERT_EQ(symlink(VORNIK_SIGNING_CERT, (folder + "/link.pem").c_str()), 0);
  struct Case {
    std::string file;
    size_t added;
  };
  const Case cases[] = {
      {VORNIK_SIGNING_CERT, 1}, {folder + "/both.pem", 2}, {folder + "/missing.pem", 0},
      {folder + "/text.pem", 0}, {folder + "/huge.pem", 0}, {folder + "/pipe.pem", 0},
      {folder + "/link.pem", 0}, {folder, 0},
  };
  const X509Ptr build = LoadCertificate(VORNIK_SIGNING_CERT);
  for (const Case& c : cases) {
    SignerPins pins;
    std::string fault;
    EXPECT_EQ(pins.AddCertificatesFromPemFile(platform::FromUtf8(c.file), &fault), c.added)
        << c.file;
    EXPECT_EQ(fault.empty(), c.added > 0) << c.file << ": " << fault;
    // Every file that adds anything holds the build certificate, so trust must follow the count
    // exactly.
    EXPECT_EQ(pins.Trusts(build.get()), c.added > 0) << c.file;
  }
}

// Both layouts, signed by the build's key or by somebody else's.
class PublisherTest : public testing::TestWithParam<bool> {
 protected:
  // Each test gets a fresh folder and a new foreign key under env_'s root.
  void SetUp() override {
    folder_ = env_.Root() + "/files";
    std::filesystem::create_directories(folder_);
    foreign_ = signature_test::MakeForeignKey(folder_);
  }

  bool Pe() const { return GetParam(); }

  // When Pe() is true, a PE32+ image is signed by osslsigncode with sha256. Otherwise 3000 'x'
  // bytes plus a short text get the appended signature. Both writes go to name + ".in" first.
  std::string SignedBy(const SigningKey& key, const std::string& name) {
    const std::string in = folder_ + "/" + name + ".in";
    const std::string out = folder_ + "/" + name;
    if (Pe()) {
      WriteBytes(in, signature_test::MakePeImage(true));
      signature_test::SignPe(in, out, "sha256", key);
    } else {
      WriteBytes(in, std::string(3000, 'x') + "a program");
      signature_test::SignAppended(in, out, key);
    }
    return out;
  }

  TrustVerdict VerdictFor(const std::string& file, const SignerPins& pins) {
    return VerifyFileTrust(platform::FromUtf8(file), pins);
  }

  testing_support::TestEnvironment env_;
  std::string folder_;
  SigningKey foreign_;
};

TEST_P(PublisherTest, OnlyPinnedSignersAreTrusted) {
  const std::string byBuild = SignedBy(SigningKey(), "by-build");
  const std::string byForeign = SignedBy(foreign_, "by-foreign");
  const X509Ptr build = LoadCertificate(VORNIK_SIGNING_CERT);
  const X509Ptr other = LoadCertificate(foreign_.certificate);
  ASSERT_TRUE(build && other);

  SignerPins none;
  SignerPins buildCertificate;
  buildCertificate.AddCertificate(build.get());
  SignerPins buildKey;
  ASSERT_EQ(buildKey.AddFingerprints(SignerPins::KeyFingerprint(build.get())), 1u);
  SignerPins foreignOnly;
  foreignOnly.AddCertificate(other.get());
  SignerPins both;
  both.AddCertificate(build.get());
  both.AddCertificate(other.get());

  struct Case {
    const char* name;
    std::string file;
    const SignerPins* pins;
    TrustVerdict verdict;
  };
  // Pinning by KeyFingerprint trusts the build's signature through its public key alone. A
  // signature counts only when its signer is among the pins, and pinning both certificates lets
  // the foreign signature pass.
  const Case cases[] = {
      {"build, its certificate pinned", byBuild, &buildCertificate, kValid},
      {"build, its key pinned", byBuild, &buildKey, kValid},
      {"build, nothing pinned", byBuild, &none, kNotTrusted},
      {"build, another pinned", byBuild, &foreignOnly, kNotTrusted},
      {"foreign, build pinned", byForeign, &buildCertificate, kNotTrusted},
      {"foreign, build pinned by key", byForeign, &buildKey, kNotTrusted},
      {"foreign, both pinned", byForeign, &both, kValid},
  };
  for (const Case& c : cases) EXPECT_EQ(VerdictFor(c.file, *c.pins), c.verdict) << c.name;

  // A changed file fails on its digest before its signer is looked at.
  std::string bytes = ReadBytes(byForeign);
  // In the PE image, 0x200 is kSectionDataAt, the first byte of the section. In the appended
  // layout, offset 10 lies in the 'x' content. Flipping one bit there changes the content and
  // leaves the signature block as it was.
  bytes[Pe() ? 0x200 : 10] ^= 1;
  WriteBytes(folder_ + "/changed", bytes);
  EXPECT_EQ(VerdictFor(folder_ + "/changed", buildCertificate), kBadDigest);
}

INSTANTIATE_TEST_SUITE_P(Layouts, PublisherTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                           // Names the two instances Appended and Authenticode in the test output.
                           return info.param ? "Authenticode" : "Appended";
                         });

// Two signers, one of them pinned, are not enough: every signer must be.
TEST(SignerPinsTest, EverySignerOfABlockMustBePinned) {
  testing_support::TestEnvironment env;
  const std::string folder = env.Root() + "/two";
  std::filesystem::create_directories(folder);
  const SigningKey foreign = signature_test::MakeForeignKey(folder);
  const std::string content = folder + "/content";
  WriteBytes(content, "a program signed twice");
  const std::string der = folder + "/two.der";
  // openssl cms with two -signer/-inkey pairs writes one block that carries both signers. -binary
  // keeps the content bytes as they are, and -noattr leaves out signed attributes.
  ASSERT_EQ(signature_test::Run(VORNIK_OPENSSL,
                                {"cms", "-sign", "-binary", "-outform", "DER", "-noattr", "-signer",
                                 VORNIK_SIGNING_CERT, "-inkey", VORNIK_SIGNING_KEY, "-signer",
                                 foreign.certificate, "-inkey", foreign.key, "-in", content, "-out",
                                 der},
                                folder + "/openssl.out"),
            0);
  const std::string block = ReadBytes(der);
  // Assembles the appended layout by hand: the content, then the DER block, then a trailer built
  // from the block's size.
  const std::string file = ReadBytes(content) + block +
                           MakeAppendedSignatureTrailer(static_cast<uint32_t>(block.size()));
  SignerPins buildOnly;
  buildOnly.AddCertificatesFromPemFile(platform::FromUtf8(VORNIK_SIGNING_CERT));
  EXPECT_EQ(signature_test::VerdictOf(folder, file, buildOnly), kNotTrusted);
  // Copies buildOnly and adds the foreign certificate, so both signers are pinned and the same
  // file passes.
  SignerPins both = buildOnly;
  both.AddCertificatesFromPemFile(platform::FromUtf8(foreign.certificate));
  EXPECT_EQ(signature_test::VerdictOf(folder, file, both), kValid);
}

}  // namespace
