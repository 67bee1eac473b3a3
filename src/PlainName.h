// Names that the server or the skin hands over and that the program turns
// into parts of paths, registry keys and the installer's command line: the
// product's name and version and its program's file name. Pure; any thread.
#pragma once
#include <string>

// True when text names one thing inside a folder and fits between the
// quotes of a command-line argument: no "/" or "\", no "..", no double
// quote, no NUL and no control character (C0, DEL, C1). The empty text
// passes: it adds nothing to a path.
bool IsPlainName(const std::wstring& text);

// The text for a log line: UTF-8, at most kLoggedNameLength characters,
// each control character shown as "?", and "..." when it was cut.
std::string NameForLog(const std::wstring& text);

constexpr size_t kLoggedNameLength = 32;
