// The desktop shell's "open" verb and the start of a program as the desktop
// user. Any thread; nothing here waits for what it starts.
//
// What the desktop's shell opens runs with the rights of the user who owns
// the desktop session: run by root on behalf of a user (SUDO_UID, else
// PKEXEC_UID, set to a positive id), the opener and the product get that
// user's ids through setpriv, so that a browser or a file manager never runs
// as root; otherwise they start directly.
//
// Tests replace the shell with a program of their own: VORNIK_SHELL_OPEN
// names it, and it is given the target (and the parameters' words) instead
// of xdg-open, as the same user as xdg-open would be.
#pragma once
#include <string>
#include <vector>

namespace platform {

// Opens an address, a document or a folder with the user's preferred
// application (xdg-open), as the desktop user. False, with *lastError (may
// be null) set to the errno value, when the opener could not be started.
bool ShellOpen(const std::wstring& target, int* lastError);
// The shell's "open" on a program: starts it, detached, without parameters.
bool ShellOpenProgram(const std::wstring& program, int* lastError);
// "explorer.exe /e," stand-in: starts program as the user who owns the
// desktop session (see above).
bool StartAsDesktopUser(const std::wstring& program, int* lastError);

// The command line (program first) that starts program with arguments as the
// desktop user: "setpriv --reuid=U --regid=G --init-groups -- program
// arguments..." (G the user's primary group) when root acts for user U, else
// program and arguments unchanged.
std::vector<std::wstring> CommandAsDesktopUser(const std::wstring& program,
                                               const std::vector<std::wstring>& arguments);

}  // namespace platform
