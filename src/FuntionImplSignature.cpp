/*
 * Collects the publishers whose signatures are accepted and checks a file's embedded signature
 * against them, logging each step. TrustedSigners merges two sources into one SignerPins:
 * fingerprints from the product text first, then certificates from the services file's PEM file.
 * VerifyEmbeddedSignature takes such a set with an already opened file and returns the verdict's
 * validity. Pins must be built by TrustedSigners before any verification can succeed.
 */
#include <cstdint>

#include "DeploymentValues.h"
#include "FuntionImpl.h"
#include "Logging.h"
#include "SignatureMessage.h"
#include "SignatureTrust.h"
#include "platform/Encoding.h"

namespace FuntionImpl {

signature::SignerPins TrustedSigners(const std::wstring& productPins) {
  signature::SignerPins pins;
  // AddFingerprints fills this with the number of product entries it could not take as SHA-256
  // fingerprints; they are only logged.
  size_t rejected = 0;
  const size_t fromProduct = pins.AddFingerprints(platform::ToUtf8(productPins), &rejected);
  LOG(INFO) << " Trusted signers of the product: " << fromProduct;
  if (rejected > 0) LOG(INFO) << " Trusted_signer entries that are no SHA-256 fingerprint: " << rejected;
  // An empty file path from the deployment values skips this source, leaving only the product's
  // fingerprints.
  const std::string file = deployment::TrustedSignerFile();
  if (!file.empty()) {
    std::string fault;
    // fault receives the reason when no certificate is added, and that reason is logged instead of
    // a count.
    const size_t fromFile = pins.AddCertificatesFromPemFile(platform::FromUtf8(file), &fault);
    if (fromFile > 0) {
      LOG(INFO) << " Trusted signers added from the services file: " << fromFile << ", " << file;
    } else {
      LOG(INFO) << " Trusted signer file of the services file not used (" << fault << "): " << file;
    }
  }
  // An empty set is only logged here; the caller still gets it and decides what to do.
  if (pins.Empty()) LOG(INFO) << " No trusted signer: no signature can be accepted";
  return pins;
}

bool VerifyEmbeddedSignature(const platform::OpenedFile& file, const std::wstring& filePath,
                             const signature::SignerPins& pins) {
  // The verdict is computed once; the message built from it and the path gives both the logged
  // text and the returned validity, so the log and the result cannot disagree.
  const signature::TrustVerdict verdict = signature::VerifyFileTrust(file, pins);
  const signature::TrustMessage message = signature::DescribeTrustVerdict(verdict, filePath);
  LOG(INFO) << " VerifyEmbeddedSignature result is " << static_cast<int32_t>(verdict.result) << ", "
            << platform::ToUtf8(message.text);
  // The check keeps no state between files, so there is nothing to release
  // after it, whatever its outcome.
  return message.valid;
}

}  // namespace FuntionImpl
