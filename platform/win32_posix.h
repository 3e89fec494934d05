// The few POSIX calls that the game and image tests' fixtures make directly for their scratch
// directories (mkdtemp, setenv, rename over an existing file), mapped onto the C runtime of
// mingw-w64. The Windows build force-includes this header into those fixtures only.
#pragma once

// localtime_r and the other reentrant time functions.
#ifndef _POSIX_THREAD_SAFE_FUNCTIONS
#define _POSIX_THREAD_SAFE_FUNCTIONS 200112L
#endif
#include <time.h>

#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

// Descriptors that a child process must not inherit; every descriptor these sources open
// holds binary data (the bankroll file), so it is opened in binary mode too, where the C
// runtime would otherwise translate line ends.
#ifndef O_CLOEXEC
#define O_CLOEXEC (_O_NOINHERIT | _O_BINARY)
#endif
// Opens on Windows never block on a pipe and follow no symbolic links of the POSIX kind, and a
// directory cannot be opened as a file (so a directory sync is skipped).
#ifndef O_NONBLOCK
#define O_NONBLOCK 0
#endif
#ifndef O_NOFOLLOW
#define O_NOFOLLOW 0
#endif
#ifndef O_DIRECTORY
#define O_DIRECTORY 0
#endif
#ifndef F_GETFL
#define F_GETFL 3
#define F_SETFL 4
#endif

// Descriptor flags: nothing to read or change here (no non-blocking mode to clear).
inline int fcntl(int /*fd*/, int /*command*/, ...) { return 0; }
// Writes a file's data to the disk before a rename makes it the live copy.
inline int fsync(int fd) { return _commit(fd); }
inline int setenv(const char* name, const char* value, int overwrite) {
    if (!overwrite && getenv(name) != nullptr) return 0;
    return _putenv_s(name, value);
}

extern "C" {
// rename that replaces an existing target in one step, as POSIX rename does (the C runtime's
// refuses an existing target): MoveFileEx with MOVEFILE_REPLACE_EXISTING and
// MOVEFILE_WRITE_THROUGH. Defined in files_win32.cpp.
int win32_rename_replace(const char* from, const char* to);
// mkdtemp: makes a new directory from a pattern ending in XXXXXX and returns the pattern.
char* win32_mkdtemp(char* pattern);
}
namespace std {
using ::win32_rename_replace;
}
#define rename win32_rename_replace
#define mkdtemp win32_mkdtemp
// The C runtime's mkdir takes no permission bits; directories get the user's default access.
#define mkdir(path, mode) _mkdir(path)
