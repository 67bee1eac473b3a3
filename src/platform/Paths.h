// Well-known folders and files of the process. Any thread.
// Folders returned here never end in "/" unless the name says so.
#pragma once
#include <cstdint>
#include <string>

namespace platform {

// The program's own executable, /proc/self/exe resolved.
std::wstring GetModuleFilePath();
// A name that reads the running program's own file even when its name has
// changed or gone since it started (/proc/self/exe here; the module path on
// Windows, where a running program's file cannot be replaced).
std::wstring GetModuleImageForReading();
// Folder part of GetModuleFilePath(), ending in "/".
std::wstring GetModuleFolder();
// Unit tests stand in another executable path; empty restores the real one.
void SetModuleFilePathForTesting(const std::wstring& path);

// $APPDATA when set, else $XDG_DATA_HOME, else $HOME/.local/share (the
// password database's home folder when HOME is unset). Empty variables count
// as unset.
std::wstring GetAppDataFolder();
// The user's cache folder: $XDG_CACHE_HOME when it is an absolute path, else
// $HOME/.cache (the password database's home folder when HOME is unset). It
// may not exist yet.
std::wstring GetCacheFolder();
// $TMPDIR (when set and not empty) or /tmp, ending in "/".
std::wstring GetTempFolder();
// The folder of this user's lock files and window sockets, which no other
// user may write: $XDG_RUNTIME_DIR when it is an absolute path to a folder
// (not a symbolic link) owned by the effective user and closed to everyone
// else (no group or other permission); otherwise PrivateRuntimeFolderFor the
// effective user, made with mode 0700 when missing and checked the same way.
// Empty when neither passes (logged once per folder): the caller then has no
// place shared with other processes. Tests stand in another folder for the
// program's own with VORNIK_PRIVATE_RUNTIME_FOLDER.
std::wstring GetRuntimeFolder();
// The program's own runtime folder for a user: /run/vornik for root,
// /tmp/vornik-<uid> for others.
std::wstring PrivateRuntimeFolderFor(uint32_t uid);
// Makes path (mode 0700) when missing, then checks it as GetRuntimeFolder
// does. False, with the reason in *fault (may be null), when it may not be
// used; an existing folder is never changed.
bool EnsurePrivateFolder(const std::wstring& path, std::string* fault);

// Creates every missing folder along path (mode 0755 before the umask). True
// when the folder exists afterwards.
bool CreateDirectories(const std::wstring& path);
// GetFileAttributes stand-in: true when anything exists at path (a dangling
// symbolic link counts).
bool PathExists(const std::wstring& path);
// True when path is a folder or a symbolic link to one.
bool IsDirectory(const std::wstring& path);
// Lets the owner run the file (a program fetched as data). True when it is
// executable afterwards.
bool MarkExecutable(const std::wstring& path);
// DeleteFile stand-in: removes a file (not a folder). *lastError (may be
// null) receives the Windows error code: 0 on success, 2 when nothing was
// there, 5 when not allowed (a folder included), 31 otherwise.
bool DeleteFile(const std::wstring& path, uint32_t* lastError = nullptr);

// A name made fit to be one part of a file name: every character outside
// [A-Za-z0-9_.-] becomes "_". Named mutexes and window classes name their
// files with it.
std::wstring SanitizeFileNamePart(const std::wstring& name);

}  // namespace platform
