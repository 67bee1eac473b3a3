// vornik-verify: the program's signature check from the command line.
//
//   vornik-verify [--trust PEM]... [--pin SHA256]... FILE
//
// Trusts what the program trusts (the publishers its product configuration
// pins and the services file's trusted_signer, see the README), plus the
// certificates of every --trust PEM file and every --pin fingerprint.
// Prints "result <code as signed decimal> (0x<code in hex>)" and, on the next
// line, the check's message, exactly as the program would log them. Exits 0
// only when FILE carries a valid signature by a trusted publisher, 1 when it
// does not, 2 for a bad command line.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <string>

#include "Common/StartupValues.h"
#include "DeploymentValues.h"
#include "Logging.h"
#include "SignatureMessage.h"
#include "SignatureTrust.h"
#include "SignerPins.h"
#include "platform/Encoding.h"
#include "platform/Resource.h"
#include "uitoolkit/ResourcePackage.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: vornik-verify [--trust PEM]... [--pin SHA256]... FILE\n");
  return 2;
}

// The fingerprints of the product configuration inside this program.
std::wstring ProductPins() {
  platform::ResourceBytes package;
  if (!platform::LoadResourceBytes(L"ZIPRES", 138, &package) ||
      !ui::SetResourcePackage(package.data, package.size)) {
    return std::wstring();
  }
  return ReadStartupValuesFromPackage().trustedSigners;
}

}  // namespace

int main(int argc, char** argv) {
  vornik_log::DisableLog();
  signature::SignerPins pins;
  pins.AddFingerprints(platform::ToUtf8(ProductPins()));
  const std::string servicesSigner = deployment::TrustedSignerFile();
  if (!servicesSigner.empty()) pins.AddCertificatesFromPemFile(platform::FromUtf8(servicesSigner));
  std::string file;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if ((argument == "--trust" || argument == "--pin") && i + 1 < argc) {
      const std::string value = argv[++i];
      std::string fault;
      size_t rejected = 0;
      const size_t added = argument == "--trust"
                               ? pins.AddCertificatesFromPemFile(platform::FromUtf8(value), &fault)
                               : pins.AddFingerprints(value, &rejected);
      if (added == 0 && (argument == "--trust" || rejected > 0)) {
        std::fprintf(stderr, "vornik-verify: %s %s: %s\n", argument.c_str(), value.c_str(),
                     argument == "--trust" ? fault.c_str() : "not a SHA-256 fingerprint");
        return 2;
      }
    } else if (argument.rfind("--", 0) == 0 || !file.empty()) {
      return Usage();
    } else {
      file = argument;
    }
  }
  if (file.empty()) return Usage();
  const std::wstring path = platform::FromUtf8(file);
  const signature::TrustVerdict verdict = signature::VerifyFileTrust(path, pins);
  const signature::TrustMessage message = signature::DescribeTrustVerdict(verdict, path);
  std::printf("result %" PRId32 " (0x%08" PRIx32 ")\n%s\n", static_cast<int32_t>(verdict.result),
              verdict.result, platform::ToUtf8(message.text).c_str());
  return message.valid ? 0 : 1;
}
