// Helpers of the signature tests: files as byte strings, the build's signing
// key, running the signing tools, a small PE image to sign, and a recorder of
// the program's log lines.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "SignatureTrust.h"
#include "SignerPins.h"
#include "support/LogRecorder.h"
#include "support/TestSigning.h"

namespace signature_test {

std::string ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::string& bytes);

// Runs program with arguments; its exit code (negative when it did not end
// within 60 s or could not start). Standard output goes to outputPath.
int Run(const std::string& program, const std::vector<std::string>& arguments,
        const std::string& outputPath);

using testing_support::MakeForeignKey;
using testing_support::SigningKey;
// The pins that trust the build's key (by its certificate).
const signature::SignerPins& BuildPublisher();

// Signs in into out with a key (the build's by default): our own signer in the
// appended layout, or osslsigncode's Authenticode for a PE image ("sha1",
// "sha256", "sha384", "sha512", "md5").
void SignAppended(const std::string& in, const std::string& out,
                  const SigningKey& key = SigningKey());
void SignPe(const std::string& in, const std::string& out, const std::string& digest = "sha256",
            const SigningKey& key = SigningKey());

// A minimal PE image: headers of 0x200 bytes, one ".text" section of 0x200
// bytes. PE32+ when plus. Offsets below are those of this layout.
std::string MakePeImage(bool plus);
namespace pe {
constexpr size_t kSectionCountAt = 0x46;
constexpr size_t kChecksumAt = 0x58 + 64;
constexpr size_t kSectionDataAt = 0x200;
size_t CertificateEntryAt(bool plus);
size_t SectionTableAt(bool plus);
}  // namespace pe

// Little-endian numbers inside a byte string.
uint32_t GetDword(const std::string& bytes, size_t at);
void PutDword(std::string* bytes, size_t at, uint32_t value);
void PutWord(std::string* bytes, size_t at, uint16_t value);

// Where the DER block that starts at `at` ends (definite lengths only).
size_t DerEnd(const std::string& bytes, size_t at);

// The verdict for bytes written to a file under folder, the build's key
// trusted (or the pins given).
signature::TrustVerdict VerdictOf(const std::string& folder, const std::string& bytes);
signature::TrustVerdict VerdictOf(const std::string& folder, const std::string& bytes,
                                  const signature::SignerPins& pins);

// True for the verdicts SignatureTrust.h lists for a file that can be read.
bool IsDefinedVerdict(const signature::TrustVerdict& verdict);

// Copies of bytes with 1 to 4 bytes inside [from, bytes.size()) set to random
// values, the same ones in every run.
std::vector<std::string> RandomlyDamaged(const std::string& bytes, size_t from, int count);

// Names of the verdicts, for readable failures.
std::string Describe(const signature::TrustVerdict& verdict);

// Records the program's log lines while it lives.
using LogRecorder = testing_support::LogRecorder;

}  // namespace signature_test

namespace signature {
// gtest prints verdicts with this.
void PrintTo(const TrustVerdict& verdict, std::ostream* out);
}  // namespace signature
