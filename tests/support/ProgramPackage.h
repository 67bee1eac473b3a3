// The skin package linked into the program, installed as the entry installs
// it. Header-only: the support library does not link the toolkit; the test
// programs that use this do.
#pragma once
#include "platform/Resource.h"
#include "uitoolkit/ResourcePackage.h"

namespace testing_support {

inline bool UseProgramPackage() {
  platform::ResourceBytes bytes;
  return platform::LoadResourceBytes(L"ZIPRES", 138, &bytes) &&
         ui::SetResourcePackage(bytes.data, bytes.size);
}

}  // namespace testing_support
