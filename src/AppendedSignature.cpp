/*
 * Verifies a signature block appended to a file that is not a PE image. VerifyAppendedSignature
 * reads the trailer from the end of the file and lets ParseAppendedSignatureTrailer locate the
 * block; only a found trailer goes on to VerifyBlock. VerifyBlock reads the block and requires one
 * DER CMS structure that is a detached SignedData over data with signers, and it requires every
 * signer's certificate to be inside the block. VerifyContent then streams the preceding content
 * through CMS_verify and checks the pins last.
 */
#include "AppendedSignature.h"

#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

#include "AppendedSignatureFormat.h"
#include "SignatureRangeBio.h"

namespace signature {
namespace {

using CmsPtr = std::unique_ptr<CMS_ContentInfo, decltype(&CMS_ContentInfo_free)>;

// The block parses as a whole: DER with nothing after it.
CmsPtr ParseBlock(const std::string& der) {
  const auto* cursor = reinterpret_cast<const unsigned char*>(der.data());
  CmsPtr cms(d2i_CMS_ContentInfo(nullptr, &cursor, static_cast<long>(der.size())),
             CMS_ContentInfo_free);
  // d2i advances cursor past what it consumed, so a cursor short of the end means bytes follow the
  // DER, and such a block is refused rather than partly used.
  if (cms && cursor != reinterpret_cast<const unsigned char*>(der.data()) + der.size()) {
    cms.reset();
  }
  return cms;
}

// A detached SignedData over data, with signers.
bool IsDetachedSignedData(CMS_ContentInfo* cms) {
  if (OBJ_obj2nid(CMS_get0_type(cms)) != NID_pkcs7_signed) return false;
  if (OBJ_obj2nid(CMS_get0_eContentType(cms)) != NID_pkcs7_data) return false;
  ASN1_OCTET_STRING** content = CMS_get0_content(cms);
  // A null slot means the structure has no content field, and a non-null *content means the data
  // is embedded rather than detached; both are refused.
  if (content == nullptr || *content != nullptr) return false;
  const STACK_OF(CMS_SignerInfo)* signers = CMS_get0_SignerInfos(cms);
  return signers != nullptr && sk_CMS_SignerInfo_num(signers) > 0;
}

// Whether every signer's certificate is carried in the block.
bool EverySignerHasCertificate(CMS_ContentInfo* cms) {
  // CMS_set1_signers_certs matches each signer against the block's own certificates (none are
  // passed in) and records the match in the signer info; a negative result is an error, and the
  // loop then checks that each signer got a certificate.
  if (CMS_set1_signers_certs(cms, nullptr, 0) < 0) return false;
  STACK_OF(CMS_SignerInfo)* signers = CMS_get0_SignerInfos(cms);
  for (int i = 0; i < sk_CMS_SignerInfo_num(signers); ++i) {
    X509* certificate = nullptr;
    CMS_SignerInfo_get0_algs(sk_CMS_SignerInfo_value(signers, i), nullptr, &certificate, nullptr,
                             nullptr);
    if (certificate == nullptr) return false;
  }
  return true;
}

// Every signer is a pinned publisher (the signers' certificates are known
// once EverySignerHasCertificate has run).
bool EverySignerPinned(CMS_ContentInfo* cms, const SignerPins& pins) {
  STACK_OF(CMS_SignerInfo)* signers = CMS_get0_SignerInfos(cms);
  for (int i = 0; i < sk_CMS_SignerInfo_num(signers); ++i) {
    X509* certificate = nullptr;
    CMS_SignerInfo_get0_algs(sk_CMS_SignerInfo_value(signers, i), nullptr, &certificate, nullptr,
                             nullptr);
    if (!pins.Trusts(certificate)) return false;
  }
  return true;
}

TrustVerdict VerifyContent(SignatureFileReader& file, CMS_ContentInfo* cms, uint64_t length,
                           const SignerPins& pins) {
  SignatureRangeBio content(&file, 0, length);
  if (content.Get() == nullptr) return Verdict(kReadFault);
  // CMS_NO_SIGNER_CERT_VERIFY skips building a chain, so only the signatures are checked;
  // CMS_BINARY keeps the content bytes untranslated, so the digest covers them exactly as stored.
  const unsigned flags = CMS_NO_SIGNER_CERT_VERIFY | CMS_BINARY;
  const bool valid = CMS_verify(cms, nullptr, nullptr, content.Get(), nullptr, flags) == 1;
  // A failed read inside the range BIO also makes CMS_verify fail, so it is checked first; that
  // way it reports kReadFault rather than a bad digest.
  if (content.ReadFailed()) return Verdict(kReadFault);
  if (!valid) return Verdict(kTrustBadDigest);
  return EverySignerPinned(cms, pins) ? Verdict(kTrustSuccess) : Verdict(kTrustSubjectNotTrusted);
}

TrustVerdict VerifyBlock(SignatureFileReader& file, const AppendedSignatureLayout& layout,
                         const SignerPins& pins) {
  std::string der;
  if (!file.ReadAt(layout.contentLength, layout.signatureLength, &der)) return Verdict(kReadFault);
  CmsPtr cms = ParseBlock(der);
  if (!cms || !IsDetachedSignedData(cms.get())) return Verdict(kTrustNoSignature, kCryptBadMessage);
  if (!EverySignerHasCertificate(cms.get())) return Verdict(kTrustNoSignerCertificate);
  return VerifyContent(file, cms.get(), layout.contentLength, pins);
}

}  // namespace

TrustVerdict VerifyAppendedSignature(SignatureFileReader& file, const SignerPins& pins) {
  const uint64_t tailLength =
      file.Size() < kAppendedSignatureTrailerSize ? file.Size() : kAppendedSignatureTrailerSize;
  std::string tail;
  // A file shorter than the trailer is read whole from offset 0; for example, a 10-byte file reads
  // bytes 0 to 9, and the trailer parser then decides it is absent or malformed.
  if (!file.ReadAt(file.Size() - tailLength, tailLength, &tail)) return Verdict(kReadFault);
  const AppendedSignatureLayout layout = ParseAppendedSignatureTrailer(tail, file.Size());
  switch (layout.status) {
    case AppendedTrailerStatus::kAbsent:
      return Verdict(kTrustNoSignature);
    case AppendedTrailerStatus::kMalformed:
      return Verdict(kTrustNoSignature, kCryptBadMessage);
    case AppendedTrailerStatus::kFound:
      break;
  }
  // OpenSSL reports through the thread's error queue; leave it as found.
  ERR_clear_error();
  const TrustVerdict verdict = VerifyBlock(file, layout, pins);
  ERR_clear_error();
  return verdict;
}

}  // namespace signature
