#include "SignatureTrust.h"

#include <string>

#include "AppendedSignature.h"
#include "Authenticode.h"
#include "SignatureFileReader.h"

namespace signature {
namespace {

TrustVerdict VerifyReader(SignatureFileReader& file, const SignerPins& pins) {
  if (file.OpenResult() != kTrustSuccess) return Verdict(file.OpenResult());
  std::string start;
  if (file.Size() >= 2 && !file.ReadAt(0, 2, &start)) return Verdict(kReadFault);
  if (start == "MZ") return VerifyAuthenticode(file, pins);
  return VerifyAppendedSignature(file, pins);
}

}  // namespace

TrustVerdict VerifyFileTrust(const std::wstring& path, const SignerPins& pins) {
  SignatureFileReader file(path);
  return VerifyReader(file, pins);
}

TrustVerdict VerifyFileTrust(const platform::OpenedFile& file, const SignerPins& pins) {
  SignatureFileReader reader(file);
  return VerifyReader(reader, pins);
}

}  // namespace signature
