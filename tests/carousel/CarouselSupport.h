// What the carousel tests share: the program's skin package as the resource
// package, the picture decoder, and pictures of the skin as served bytes.
#pragma once
#include <string>

namespace carousel_test {

// Installs the program's package and the decoder (once per process).
bool UseProgramPackage();
// The bytes of a package entry ("skin\\anima\\2.png"); empty when missing.
std::string PackageBytes(const std::wstring& entry);

}  // namespace carousel_test
