// The publishers whose code signatures this program trusts. A cryptographically
// sound signature counts only when every one of its signers is pinned here,
// so that a file re-signed with anybody else's key is refused.
//
// A pin is a SHA-256 fingerprint, either of a signing certificate (of its DER
// encoding) or of its public key (of the DER SubjectPublicKeyInfo, which stays
// the same when the maker renews the certificate for the same key).
//
// Filled once, then read by any number of threads.
#pragma once
#include <openssl/types.h>

#include <cstddef>
#include <set>
#include <string>

namespace signature {

class SignerPins {
 public:
  // Adds every fingerprint of text: 64 hexadecimal digits each (either case,
  // ":" allowed between the digit pairs), separated by blanks, "," or ";".
  // Returns the number added; *rejected (may be null) counts the words that
  // are no fingerprint.
  size_t AddFingerprints(const std::string& text, size_t* rejected = nullptr);
  // Pins the certificates of a PEM file (at most 1 MiB, a regular file).
  // Returns the number added; 0 with *fault (may be null) set when the file
  // cannot be read or holds no certificate.
  size_t AddCertificatesFromPemFile(const std::wstring& path, std::string* fault = nullptr);
  // Pins one certificate.
  bool AddCertificate(X509* certificate);

  bool Empty() const { return pins_.empty(); }
  size_t Size() const { return pins_.size(); }
  // True when the certificate or its public key is pinned.
  bool Trusts(X509* certificate) const;

  // The two fingerprints of a certificate, as 64 lowercase hexadecimal digits;
  // empty when the certificate cannot be encoded.
  static std::string CertificateFingerprint(X509* certificate);
  static std::string KeyFingerprint(X509* certificate);

 private:
  std::set<std::string> pins_;  // 32 bytes each
};

}  // namespace signature
