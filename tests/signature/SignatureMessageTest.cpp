/*
 * Checks the text and the validity flag that DescribeTrustVerdict gives for each trust verdict,
 * the cut of a long path to kTrustMessageMaxLength characters, and the single log line that
 * FuntionImpl::VerifyEmbeddedSignature writes for an unsigned, a signed and an absent file. Each
 * verdict is built with Verdict(result) or Verdict(result, lastError) and paired with the exact
 * expected text. Failures are labelled with signature_test::Describe, so the hex pair shows which
 * row broke. The signed file is made with SignAppended and trusted through BuildPublisher, so its
 * row passes only when the build's key and the build's pins agree.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "FuntionImpl.h"
#include "SignatureMessage.h"
#include "SignatureTestSupport.h"
#include "platform/Encoding.h"
#include "platform/OpenedFile.h"
#include "support/TestEnvironment.h"

namespace {

using namespace signature;

// Rows with the same result differ only in lastError. kTrustSubjectFormUnknown and
// kTrustProviderUnknown still give the "not signed" text, while kCryptBadMessage or 0 switch to
// the unknown-error text.
TEST(SignatureMessageTest, MessageTable) {
  struct Case {
    TrustVerdict verdict;
    const wchar_t* text;
    bool valid;
  };
  // Only kTrustSuccess is valid. The last three rows show that results with no text of their own
  // fall back to "Error is:" followed by the code as eight hex digits.
  const Case cases[] = {
      {Verdict(kTrustSuccess), L"The file \"/w/setup\" is signed and the signature was verified.",
       true},
      {Verdict(kTrustNoSignature), L"The file \"/w/setup\" is not signed.", false},
      {Verdict(kTrustNoSignature, kTrustSubjectFormUnknown),
       L"The file \"/w/setup\" is not signed.", false},
      {Verdict(kTrustNoSignature, kTrustProviderUnknown), L"The file \"/w/setup\" is not signed.",
       false},
      {Verdict(kTrustNoSignature, kCryptBadMessage),
       L"An unknown error occurred trying to verify the signature of the \"/w/setup\" file.",
       false},
      {Verdict(kTrustNoSignature, 0),
       L"An unknown error occurred trying to verify the signature of the \"/w/setup\" file.",
       false},
      {Verdict(kTrustSubjectNotTrusted), L"The signature is present, but not trusted.", false},
      {Verdict(kTrustExplicitDistrust),
       L"The signature is present, but sp"
       L"ecifically disallowed.",
       false},
      {Verdict(kCryptSecuritySettings),
       L"CRYPT_E_SECURITY_SETTINGS - The hash representing the subject or the publisher wasn't "
       L"explicitly trusted by the admin and admin policy has disabled user trust. No signature, "
       L"publisher or timestamp errors.",
       false},
      {Verdict(kTrustBadDigest), L"Error is: 0x80096010.", false},
      {Verdict(kFileNotFound), L"Error is: 0x80070002.", false},
      {Verdict(kTrustNoSignerCertificate), L"Error is: 0x800b0104.", false},
  };
  for (const Case& c : cases) {
    const TrustMessage message = DescribeTrustVerdict(c.verdict, L"/w/setup");
    EXPECT_EQ(message.text, c.text) << signature_test::Describe(c.verdict);
    EXPECT_EQ(message.valid, c.valid) << signature_test::Describe(c.verdict);
  }
}

// The path is 1 + 400 + 6 = 407 characters, so "The file \"" plus the path is already over the
// limit. The expected text is that prefix cut to kTrustMessageMaxLength, which drops the closing
// quote and the rest of the sentence.
TEST(SignatureMessageTest, LongPathIsCutTo255Characters) {
  const std::wstring path = L"/" + std::wstring(400, L'd') + L"/setup";
  const TrustMessage message = DescribeTrustVerdict(Verdict(kTrustNoSignature), path);
  EXPECT_EQ(message.text.size(), kTrustMessageMaxLength);
  EXPECT_EQ(message.text, (L"The file \"" + path).substr(0, kTrustMessageMaxLength));
}

TEST(VerifyEmbeddedSignatureTest, LogsTheResultAndItsMessage) {
  testing_support::TestEnvironment env;
  const std::string folder = env.Root() + "/files";
  std::filesystem::create_directories(folder);
  signature_test::WriteBytes(folder + "/plain", "no signature here");
  signature_test::SignAppended(folder + "/plain", folder + "/signed");
  struct Case {
    std::string path;
    bool valid;
    std::string line;
  };
  // The plain file holds only text, and the signed file is those bytes with an appended signature.
  // The missing file is never created, so Open fails and the call logs a code of its own.
  const Case cases[] = {
      {folder + "/plain", false,
       " VerifyEmbeddedSignature result is -2146762496, The file \"" + folder +
           "/plain\" is not signed."},
      {folder + "/signed", true,
       " VerifyEmbeddedSignature result is 0, The file \"" + folder +
           "/signed\" is signed and the signature was verified."},
      // A file that could not be opened has nothing to read.
      {folder + "/missing", false,
       " VerifyEmbeddedSignature result is -2147024866, Error is: 0x8007001e."},
  };
  // Each case gets a fresh OpenedFile and a fresh LogRecorder, so the recorder holds only the
  // lines written during this one call.
  for (const Case& c : cases) {
    platform::OpenedFile file;
    file.Open(platform::FromUtf8(c.path), platform::OpenedFile::Rule::kRegularFile);
    signature_test::LogRecorder log;
    EXPECT_EQ(FuntionImpl::VerifyEmbeddedSignature(file, platform::FromUtf8(c.path),
                                                   signature_test::BuildPublisher()),
              c.valid)
        << c.path;
    // Exactly one line is expected: the result as a signed decimal, a comma, then the message text
    // of the verdict.
    EXPECT_EQ(log.Lines(), std::vector<std::string>{c.line});
  }
}

}  // namespace
