/*
 * Implements the shared helpers of the signature tests. They read and write files as byte strings,
 * run external signing tools as child processes, build a small PE image to sign, find where a DER
 * block ends, and produce verdicts for byte strings written to disk. BuildPublisher loads the
 * build's certificate once and hands the same pins to every caller. VerdictOf writes to one fixed
 * file name inside the folder before calling VerifyFileTrust, so each call replaces the bytes of
 * the previous one.
 */
#include "SignatureTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/Encoding.h"
#include "support/ChildProcess.h"

namespace signature_test {

namespace fs = std::filesystem;

// Copies the whole file through its stream buffer. A file that cannot be opened inserts nothing
// and yields an empty string.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// trunc drops any earlier content, so a shorter write leaves no old tail behind the new bytes.
void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

int Run(const std::string& program, const std::vector<std::string>& arguments,
        const std::string& outputPath) {
  testing_support::ChildProcess child(program, arguments, outputPath);
  // A program that never started reports -10. Otherwise the result of Wait, with a limit of 60000
  // ms, is returned.
  if (!child.Started()) return -10;
  return child.Wait(60000);
}

const signature::SignerPins& BuildPublisher() {
  // The function-local static is built by an immediately invoked lambda, so the PEM file is read
  // only at the first call and every later call gets the same pins. The EXPECT records a failure
  // in whichever test happens to call first.
  static const signature::SignerPins pins = [] {
    signature::SignerPins build;
    EXPECT_EQ(build.AddCertificatesFromPemFile(platform::FromUtf8(VORNIK_SIGNING_CERT)), 1u);
    return build;
  }();
  return pins;
}

void SignAppended(const std::string& in, const std::string& out, const SigningKey& key) {
  // On failure, ASSERT_TRUE returns only from this helper. The calling test carries on unless it
  // checks HasFatalFailure.
  ASSERT_TRUE(testing_support::SignAppendedWith(in, out, key));
}

void SignPe(const std::string& in, const std::string& out, const std::string& digest,
            const SigningKey& key) {
  ASSERT_TRUE(fs::exists(VORNIK_OSSLSIGNCODE)) << "osslsigncode is missing (scripts/setup)";
  // The error_code overload of remove reports a failure instead of throwing, and its outcome is
  // not checked.
  std::error_code ignored;
  fs::remove(out, ignored);  // osslsigncode does not overwrite
  // The tool's output is captured in out + ".output" and printed when the exit code is not 0.
  ASSERT_EQ(Run(VORNIK_OSSLSIGNCODE,
                {"sign", "-h", digest, "-certs", key.certificate, "-key", key.key, "-in", in,
                 "-out", out},
                out + ".output"),
            0)
      << ReadBytes(out + ".output");
}

// Builds the value from the highest byte down, so the bytes 01 02 03 04 starting at `at` give
// 0x04030201. bytes.at throws std::out_of_range when at + 3 is past the end.
uint32_t GetDword(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (size_t i = 4; i-- > 0;) value = value << 8 | static_cast<uint8_t>(bytes.at(at + i));
  return value;
}

// Writes the lowest byte first. For example, the value 0x40 at 0x3C puts 40 00 00 00 at 0x3C to
// 0x3F.
void PutDword(std::string* bytes, size_t at, uint32_t value) {
  for (size_t i = 0; i < 4; ++i) bytes->at(at + i) = static_cast<char>(value >> (8 * i) & 0xFF);
}

void PutWord(std::string* bytes, size_t at, uint16_t value) {
  bytes->at(at) = static_cast<char>(value & 0xFF);
  bytes->at(at + 1) = static_cast<char>(value >> 8);
}

namespace pe {
// The optional header starts at 0x58, and its fixed fields take 96 bytes (PE32) or 112 bytes
// (PE32+). Skipping four data directory entries of 8 bytes each then gives 0x58 + 96 + 32 = 0xD8
// for PE32 and 0xE8 for PE32+.
size_t CertificateEntryAt(bool plus) { return 0x58 + (plus ? 112 : 96) + 4 * 8; }
// The section table follows the optional header: 0x58 + 224 = 0x138 for PE32 and 0x58 + 240 =
// 0x148 for PE32+.
size_t SectionTableAt(bool plus) { return 0x58 + (plus ? 240 : 224); }
}  // namespace pe

// The image starts as 0x400 zero bytes, so every field not written stays 0. The dword at 0x3C
// points to the PE signature at 0x40, and the file header follows it at 0x44.
std::string MakePeImage(bool plus) {
  std::string image(0x400, '\0');
  image[0] = 'M';
  image[1] = 'Z';
  PutDword(&image, 0x3C, 0x40);
  image.replace(0x40, 4, std::string("PE\0\0", 4));
  const uint16_t optionalSize = plus ? 240 : 224;
  PutWord(&image, 0x44, plus ? 0x8664 : 0x14C);  // machine
  PutWord(&image, pe::kSectionCountAt, 1);
  PutWord(&image, 0x54, optionalSize);
  PutWord(&image, 0x56, 0x0102);  // executable, 32-bit words
  const size_t optional = 0x58;
  PutWord(&image, optional, plus ? 0x20B : 0x10B);
  PutDword(&image, optional + 4, 0x200);    // size of code
  PutDword(&image, optional + 16, 0x1000);  // entry point
  PutDword(&image, optional + 32, 0x1000);  // section alignment
  PutDword(&image, optional + 36, 0x200);   // file alignment
  PutWord(&image, optional + 40, 6);        // operating system version
  PutWord(&image, optional + 48, 6);        // subsystem version
  PutDword(&image, optional + 56, 0x2000);  // size of image
  PutDword(&image, optional + 60, 0x200);   // size of headers
  PutWord(&image, optional + 68, 2);        // windows GUI
  // The count of 16 data directories is written after the fixed fields. Those fields plus 4 bytes
  // for the count plus 16 × 8 bytes of entries make 224 or 240, which matches optionalSize.
  PutDword(&image, optional + (plus ? 108 : 92), 16);
  const size_t section = pe::SectionTableAt(plus);
  image.replace(section, 5, ".text");
  // The section has a virtual size of 0x10 at address 0x1000 and holds 0x200 raw bytes starting at
  // file offset 0x200, which is kSectionDataAt.
  PutDword(&image, section + 8, 0x10);
  PutDword(&image, section + 12, 0x1000);
  PutDword(&image, section + 16, 0x200);
  PutDword(&image, section + 20, 0x200);
  PutDword(&image, section + 36, 0x60000020);
  // The first three bytes of the section are its only non-zero data; the rest of the file stays
  // zero.
  image.replace(pe::kSectionDataAt, 3, "\xC3\x90\x90");
  return image;
}

// A first length byte below 0x80 is the length itself, so 30 05 at `at` ends at at + 7. Otherwise
// its low 7 bits count the big-endian length bytes that follow, so 30 82 01 00 gives 256 and ends
// at at + 4 + 256. The tag is taken to be one byte.
size_t DerEnd(const std::string& bytes, size_t at) {
  const auto byte = [&bytes](size_t i) { return static_cast<uint8_t>(bytes.at(i)); };
  const uint8_t first = byte(at + 1);
  if (first < 0x80) return at + 2 + first;
  const size_t count = first & 0x7F;
  size_t length = 0;
  for (size_t i = 0; i < count; ++i) length = length << 8 | byte(at + 2 + i);
  return at + 2 + count + length;
}

signature::TrustVerdict VerdictOf(const std::string& folder, const std::string& bytes) {
  return VerdictOf(folder, bytes, BuildPublisher());
}

signature::TrustVerdict VerdictOf(const std::string& folder, const std::string& bytes,
                                  const signature::SignerPins& pins) {
  // Every call writes to folder + "/case", so a verdict always concerns the most recent bytes, and
  // earlier cases are overwritten.
  const std::string path = folder + "/case";
  WriteBytes(path, bytes);
  return signature::VerifyFileTrust(platform::FromUtf8(path), pins);
}

bool IsDefinedVerdict(const signature::TrustVerdict& verdict) {
  using namespace signature;
  // Verdicts are compared as whole values. A listed result paired with a lastError that is not
  // listed therefore counts as undefined.
  const TrustVerdict defined[] = {
      Verdict(kTrustSuccess),
      Verdict(kTrustNoSignature),
      Verdict(kTrustNoSignature, kBadImageFormat),
      Verdict(kTrustNoSignature, kCryptBadMessage),
      Verdict(kTrustBadDigest),
      // A damaged certificate that still carries the signer's key is no
      // longer the pinned certificate.
      Verdict(kTrustSubjectNotTrusted),
      Verdict(kTrustNoSignerCertificate),
      Verdict(kBadAlgorithm),
  };
  for (const TrustVerdict& known : defined) {
    if (verdict == known) return true;
  }
  return false;
}

std::vector<std::string> RandomlyDamaged(const std::string& bytes, size_t from, int count) {
  std::mt19937 random(20261211);
  std::uniform_int_distribution<size_t> where(from, bytes.size() - 1);
  std::uniform_int_distribution<int> howMany(1, 4);
  std::uniform_int_distribution<int> value(0, 255);
  std::vector<std::string> copies;
  // All copies draw in turn from one generator, so changing count or howMany shifts every later
  // copy. Several hits may land on the same byte, so a copy can differ in fewer bytes than were
  // drawn, or in none when a drawn value equals the old one.
  for (int i = 0; i < count; ++i) {
    std::string copy = bytes;
    for (int n = howMany(random); n > 0; --n)
      copy[where(random)] = static_cast<char>(value(random));
    copies.push_back(copy);
  }
  return copies;
}

std::string Describe(const signature::TrustVerdict& verdict) {
  char text[64];
  // Both fields are printed as eight hex digits. The result is 24 characters, which fits the
  // 64-byte buffer.
  std::snprintf(text, sizeof text, "{0x%08x, 0x%08x}", verdict.result, verdict.lastError);
  return text;
}

}  // namespace signature_test

namespace signature {
// gtest finds this by argument-dependent lookup in namespace signature, so a failed comparison of
// verdicts prints the hex pair.
void PrintTo(const TrustVerdict& verdict, std::ostream* out) {
  *out << signature_test::Describe(verdict);
}
}  // namespace signature
