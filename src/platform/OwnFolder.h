// Folders that only this user can write: the download work folder and
// whatever else keeps files that are later trusted (a package, its record).
// Any thread.
#pragma once
#include <string>

namespace platform {

// Makes base/relative, each missing part with mode 0700, walking it without
// following a symbolic link, and checks every part of relative: a folder (not
// a link, a pipe or a file) owned by the effective user that neither group nor
// others can write. base must be a folder owned by the effective user or by
// root that no one but its owner can write, unless it is sticky (a shared
// disk's root with mode 1777 will do: nobody else can move a folder of ours
// out of it). relative is one or more names separated by "/", none of them
// empty, "." or "..". True when base/relative may be used; otherwise *fault
// (may be null) says why, naming the part.
bool EnsureOwnFolder(const std::wstring& base, const std::wstring& relative, std::string* fault);

}  // namespace platform
