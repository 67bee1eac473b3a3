#include "SignerPins.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>
#include <vector>

#include "platform/OpenedFile.h"

namespace signature {
namespace {

constexpr size_t kDigestSize = 32;
constexpr size_t kMaxPemFileBytes = 1024 * 1024;

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// 64 digits, with or without ":" between the pairs, into 32 bytes.
bool ParseFingerprint(const std::string& word, std::string* digest) {
  std::string digits;
  for (size_t i = 0; i < word.size(); ++i) {
    if (word[i] == ':' && i % 3 == 2) continue;
    digits += word[i];
  }
  if (digits.size() != 2 * kDigestSize) return false;
  digest->clear();
  for (size_t i = 0; i < digits.size(); i += 2) {
    const int high = HexValue(digits[i]);
    const int low = HexValue(digits[i + 1]);
    if (high < 0 || low < 0) return false;
    digest->push_back(static_cast<char>(high * 16 + low));
  }
  return true;
}

std::string Sha256(const unsigned char* data, int length) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (length <= 0 || EVP_Digest(data, static_cast<size_t>(length), out, &size, EVP_sha256(),
                                 nullptr) != 1) {
    return std::string();
  }
  return std::string(reinterpret_cast<const char*>(out), size);
}

std::string CertificateDigest(X509* certificate) {
  unsigned char* der = nullptr;
  const int length = i2d_X509(certificate, &der);
  std::string digest = Sha256(der, length);
  OPENSSL_free(der);
  return digest;
}

std::string KeyDigest(X509* certificate) {
  unsigned char* der = nullptr;
  const int length = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(certificate), &der);
  std::string digest = Sha256(der, length);
  OPENSSL_free(der);
  return digest;
}

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (unsigned char byte : bytes) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 15];
  }
  return text;
}

}  // namespace

size_t SignerPins::AddFingerprints(const std::string& text, size_t* rejected) {
  size_t added = 0;
  size_t refused = 0;
  std::string word;
  const auto take = [&] {
    if (word.empty()) return;
    std::string digest;
    if (ParseFingerprint(word, &digest)) {
      added += pins_.insert(digest).second ? 1 : 0;
    } else {
      ++refused;
    }
    word.clear();
  };
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',' || c == ';') {
      take();
    } else {
      word += c;
    }
  }
  take();
  if (rejected != nullptr) *rejected = refused;
  return added;
}

bool SignerPins::AddCertificate(X509* certificate) {
  const std::string digest = certificate != nullptr ? CertificateDigest(certificate) : "";
  if (digest.size() != kDigestSize) return false;
  pins_.insert(digest);
  return true;
}

size_t SignerPins::AddCertificatesFromPemFile(const std::wstring& path, std::string* fault) {
  platform::OpenedFile file;
  std::string why;
  if (file.Open(path, platform::OpenedFile::Rule::kRegularFile, &why) != platform::kOpenedFileOk) {
    if (fault != nullptr) *fault = why;
    return 0;
  }
  if (file.Size() > kMaxPemFileBytes) {
    if (fault != nullptr) *fault = "too long";
    return 0;
  }
  std::string pem(static_cast<size_t>(file.Size()), '\0');
  if (!pem.empty() && !file.ReadAt(0, &pem[0], pem.size())) {
    if (fault != nullptr) *fault = "cannot be read";
    return 0;
  }
  std::unique_ptr<BIO, decltype(&BIO_free)> in(
      BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
  size_t added = 0;
  while (in) {
    std::unique_ptr<X509, decltype(&X509_free)> certificate(
        PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr), X509_free);
    if (!certificate) break;
    if (AddCertificate(certificate.get())) ++added;
  }
  // The end of the file reads as an error of its own.
  ERR_clear_error();
  if (added == 0 && fault != nullptr) *fault = "no certificate in it";
  return added;
}

bool SignerPins::Trusts(X509* certificate) const {
  if (certificate == nullptr || pins_.empty()) return false;
  return pins_.count(CertificateDigest(certificate)) > 0 || pins_.count(KeyDigest(certificate)) > 0;
}

std::string SignerPins::CertificateFingerprint(X509* certificate) {
  return Hex(CertificateDigest(certificate));
}

std::string SignerPins::KeyFingerprint(X509* certificate) { return Hex(KeyDigest(certificate)); }

}  // namespace signature
