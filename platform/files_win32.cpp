// Files, directories and termination requests on Windows: the calls that files.cpp and
// signals.cpp make on POSIX systems, on the kernel's own file services. Paths are the
// program's narrow strings in the system's code page, as the A calls take them; '/' and '\'
// both separate.
#include <windows.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/win32_names.h"

#include "platform/files.h"
#include "platform/platform.h"
#include "platform/win32.h"
#include "platform/win32_posix.h"

#undef rename
#undef mkdir

namespace {

// Handles are index + 1, so they stay small and nonzero.
constexpr int32_t MAX_FILES = 256;

struct FileTable {
    HANDLE handles[MAX_FILES];  // null: a free slot
    int32_t open_count;
};
FileTable files = {};

HANDLE handle_of(PlatFile file) {
    if (file == 0 || file > static_cast<PlatFile>(MAX_FILES)) return nullptr;
    return files.handles[file - 1];
}

bool write_all(HANDLE h, const uint8_t* bytes, uint32_t count) {
    while (count > 0) {
        DWORD done = 0;
        if (!WriteFile(h, bytes, count, &done, nullptr) || done == 0) return false;
        bytes += done;
        count -= done;
    }
    return true;
}

// A name for a new file in dir that nobody has used: the process, a counter and the clock.
std::string unique_name(const std::string& dir, const char* stem, uint32_t attempt) {
    static uint32_t counter = 0;
    char name[96];
    std::snprintf(name, sizeof name, "%s.%lu.%lu.%lu.tmp", stem,
                  static_cast<unsigned long>(GetCurrentProcessId()),
                  static_cast<unsigned long>(++counter + attempt),
                  static_cast<unsigned long>(GetTickCount()));
    return dir + "\\" + name;
}

// The name of plat_file_replace's temporary files for a path: PATH.new-XXXXXX, as on POSIX.
constexpr const char* TEMPORARY_INFIX = ".new-";
constexpr size_t TEMPORARY_RANDOM = 6;
constexpr char TEMPORARY_LETTERS[] = "abcdefghijklmnopqrstuvwxyz0123456789";

// PATH.new- and six letters or digits from the process, a counter and the clock; CREATE_NEW
// tells whether someone has it already.
std::string temporary_name(const std::string& path, uint32_t attempt) {
    static uint32_t counter = 0;
    uint32_t x = GetCurrentProcessId() * 2654435761u ^ (++counter + attempt) * 40503u ^
                 static_cast<uint32_t>(GetTickCount());
    std::string name = path + TEMPORARY_INFIX;
    for (size_t i = 0; i < TEMPORARY_RANDOM; i++) {
        name += TEMPORARY_LETTERS[x % 36];
        x /= 36;
    }
    return name;
}

// The last part of a path, with either separator.
std::string base_name_of(const std::string& path) {
    size_t cut = path.find_last_of("/\\:");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Removes the temporary files of earlier replacements of path that never reached their
// rename: plain files (no directory, no link) with exactly the name temporary_name makes.
void remove_leftovers(const std::string& path) {
    std::string prefix = base_name_of(path) + TEMPORARY_INFIX;
    std::string stem = path.substr(0, path.size() - base_name_of(path).size());
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((path + TEMPORARY_INFIX + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        std::string name = found.cFileName;
        if (name.size() != prefix.size() + TEMPORARY_RANDOM) continue;
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        if (name.find_first_not_of(TEMPORARY_LETTERS, prefix.size()) != std::string::npos) continue;
        if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) {
            continue;
        }
        DeleteFileA((stem + name).c_str());
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

// Termination requests: set from the console's handler thread and from the window procedure,
// read by the program's one thread.
volatile LONG close_request = 0;
HANDLE close_event = nullptr;

void note_close_request() {
    InterlockedExchange(&close_request, 1);
    if (close_event != nullptr) SetEvent(close_event);
}

BOOL WINAPI on_console_event(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT: note_close_request(); return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        // The system ends the process once this handler returns: wait here (on the handler's
        // own thread) so that the game can save and tell the lobby; its exit ends the wait.
        note_close_request();
        Sleep(4500);
        return TRUE;
    default: return FALSE;
    }
}

// raise(SIGTERM) and the C runtime's own SIGINT reach the program through signal().
void on_signal(int number) {
    note_close_request();
    std::signal(number, on_signal);
}

}  // namespace

PlatFile plat_file_open(const char* name) {
    if (name == nullptr || name[0] == '\0') return 0;
    int32_t slot = 0;
    while (slot < MAX_FILES && files.handles[slot] != nullptr) slot++;
    if (slot == MAX_FILES) return 0;
    HANDLE h = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 0;
    // Only plain files on a disk: a pipe, a console or a device is not a file the game reads.
    if (GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        return 0;
    }
    files.handles[slot] = h;
    files.open_count++;
    return static_cast<PlatFile>(slot + 1);
}

int32_t plat_file_read(PlatFile file, void* buffer, uint32_t count, uint32_t* got) {
    if (got != nullptr) *got = 0;
    HANDLE h = handle_of(file);
    if (h == nullptr || (buffer == nullptr && count > 0)) return 0;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint32_t done = 0;
    while (done < count) {
        DWORD n = 0;
        if (!ReadFile(h, out + done, count - done, &n, nullptr)) return 0;
        if (n == 0) break;
        done += n;
    }
    if (got != nullptr) *got = done;
    return 1;
}

int64_t plat_file_seek(PlatFile file, int64_t offset, int32_t origin) {
    HANDLE h = handle_of(file);
    if (h == nullptr) return -1;
    DWORD method = origin == 0   ? FILE_BEGIN
                   : origin == 1 ? FILE_CURRENT
                   : origin == 2 ? FILE_END
                                 : 0xFFFFFFFFu;
    if (method == 0xFFFFFFFFu) return -1;
    // SetFilePointer with the high part: a result before the start fails and the position
    // stays where it was.
    LONG high = static_cast<LONG>(offset >> 32);
    SetLastError(NO_ERROR);
    DWORD low = SetFilePointer(h, static_cast<LONG>(offset & 0xFFFFFFFFu), &high, method);
    if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) return -1;
    return (static_cast<int64_t>(high) << 32) | low;
}

void plat_file_close(PlatFile file) {
    HANDLE h = handle_of(file);
    if (h == nullptr) return;
    CloseHandle(h);
    files.handles[file - 1] = nullptr;
    files.open_count--;
}

int32_t files_open_count() { return files.open_count; }

void files_close_all() {
    for (HANDLE& h : files.handles) {
        if (h != nullptr) CloseHandle(h);
    }
    files = {};
}

// Free space on the current directory's drive, not a CD-ROM, and a new file can really be
// made there (the permissions of Program Files say no to most users).
int32_t files_current_dir_writable_system() {
    ULARGE_INTEGER available = {};
    if (!GetDiskFreeSpaceExA(nullptr, &available, nullptr, nullptr) || available.QuadPart == 0)
        return 0;
    if (GetDriveTypeA(nullptr) == DRIVE_CDROM) return 0;
    for (uint32_t attempt = 0; attempt < 8; attempt++) {
        std::string probe = unique_name(".", "write-test", attempt);
        HANDLE h = CreateFileA(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            CloseHandle(h);
            return 1;
        }
        if (GetLastError() != ERROR_FILE_EXISTS) return 0;
    }
    return 0;
}

// %APPDATA% (the user's roaming application data), asked of the system when the variable is
// missing.
int32_t plat_user_data_dir(char* out, size_t cap) {
    if (out == nullptr || cap == 0) return 0;
    out[0] = '\0';
    char dir[MAX_PATH + 1];
    DWORD length = GetEnvironmentVariableA("APPDATA", dir, sizeof dir);
    if (length == 0 || length >= sizeof dir) return 0;
    while (length > 3 && (dir[length - 1] == '\\' || dir[length - 1] == '/')) dir[--length] = '\0';
    if (length + 1 > cap) return 0;
    memcpy(out, dir, length + 1);
    return static_cast<int32_t>(length);
}

namespace {

// The absolute path with its long names ("PROGRA~1" spelled out when the path exists), back
// slashes and no trailing separator; empty when it cannot be made.
std::string full_long_path(const char* path) {
    char full[MAX_PATH + 1], long_name[MAX_PATH + 1];
    DWORD length = GetFullPathNameA(path, sizeof full, full, nullptr);
    if (length == 0 || length >= sizeof full) return {};
    DWORD long_length = GetLongPathNameA(full, long_name, sizeof long_name);
    std::string out = long_length > 0 && long_length < sizeof long_name ? long_name : full;
    for (char& c : out)
        if (c == '/') c = '\\';
    while (out.size() > 3 && out.back() == '\\') out.pop_back();
    return out;
}

// dir is folder or lies below it, compared without regard to case as Windows names are.
bool inside(const std::string& dir, const std::string& folder) {
    return !folder.empty() && dir.size() >= folder.size() &&
           _strnicmp(dir.c_str(), folder.c_str(), folder.size()) == 0 &&
           (dir.size() == folder.size() || dir[folder.size()] == '\\' || folder.back() == '\\');
}

}  // namespace

// The folders come from the variables Windows sets for every process; an installer for one user
// alone puts programs into %LOCALAPPDATA%\Programs.
int32_t plat_in_programs_folder(const char* dir) {
    if (dir == nullptr || dir[0] == '\0') return 0;
    std::string where = full_long_path(dir);
    if (where.empty()) return 0;
    const char* const variables[] = {"ProgramFiles", "ProgramFiles(x86)", "ProgramW6432",
                                     "LOCALAPPDATA"};
    for (const char* variable : variables) {
        char value[MAX_PATH + 1];
        DWORD length = GetEnvironmentVariableA(variable, value, sizeof value);
        if (length == 0 || length >= sizeof value) continue;
        std::string folder = value;
        if (std::strcmp(variable, "LOCALAPPDATA") == 0) folder += "\\Programs";
        if (inside(where, full_long_path(folder.c_str()))) return 1;
    }
    return 0;
}

int32_t plat_path_exists(const char* path) {
    if (path == nullptr || path[0] == '\0') return 0;
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES ? 1 : 0;
}

int32_t plat_file_replace(const char* path, const void* bytes, uint32_t size) {
    if (path == nullptr || path[0] == '\0' || (bytes == nullptr && size > 0)) return 0;
    // CREATE_NEW under a fresh name: nothing planted in the directory is opened or followed.
    std::string temp;
    HANDLE h = INVALID_HANDLE_VALUE;
    for (uint32_t attempt = 0; attempt < 16 && h == INVALID_HANDLE_VALUE; attempt++) {
        temp = temporary_name(path, attempt);
        h = CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                        nullptr);
        if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) return 0;
    }
    if (h == INVALID_HANDLE_VALUE) return 0;
    bool written = write_all(h, static_cast<const uint8_t*>(bytes), size) && FlushFileBuffers(h);
    bool closed = CloseHandle(h) != 0;
    if (!written || !closed ||
        !MoveFileExA(temp.c_str(), path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileA(temp.c_str());
        return 0;
    }
    remove_leftovers(path);
    return 1;
}

int32_t plat_file_rename(const char* from, const char* to) {
    if (from == nullptr || to == nullptr || from[0] == '\0' || to[0] == '\0') return 0;
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ? 1 : 0;
}

namespace {

// Opens an existing file or directory only to look at its identity, sharing everything, so
// that no other program's use of it is disturbed.
HANDLE open_for_identity(const char* path) {
    return CreateFileA(path, FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// The locks held (the handle of a lock file or of a directory's mutex), by PlatLock - 1.
constexpr int32_t MAX_LOCKS = 8;
HANDLE held_locks[MAX_LOCKS] = {};

// A directory cannot be opened as a file, so it is locked by its name: a mutex named after its
// full path, in capitals as the file system compares names, hashed to fit a mutex name. The
// session's namespace keeps other users' sessions out; the system drops the mutex with the
// last handle, when the process ends at the latest.
int32_t lock_directory(const char* path, int32_t slot, PlatLock* lock) {
    char full[MAX_PATH * 2];
    DWORD n = GetFullPathNameA(path, sizeof full, full, nullptr);
    if (n == 0 || n >= sizeof full) return PLAT_LOCK_UNAVAILABLE;
    CharUpperBuffA(full, n);
    while (n > 3 && (full[n - 1] == '\\' || full[n - 1] == '/')) n--;
    uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (DWORD i = 0; i < n; i++) {
        hash = (hash ^ static_cast<uint8_t>(full[i] == '/' ? '\\' : full[i])) * 1099511628211ull;
    }
    char name[64];
    std::snprintf(name, sizeof name, "Local\\Vantorel.directory.%016llx",
                  static_cast<unsigned long long>(hash));
    HANDLE h = CreateMutexA(nullptr, FALSE, name);
    if (h == nullptr) return PLAT_LOCK_UNAVAILABLE;
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(h);
        return PLAT_LOCK_HELD;
    }
    held_locks[slot] = h;
    *lock = static_cast<PlatLock>(slot + 1);
    return PLAT_LOCK_TAKEN;
}

}  // namespace

int32_t plat_same_file(const char* path_a, const char* path_b) {
    if (path_a == nullptr || path_b == nullptr || path_a[0] == '\0' || path_b[0] == '\0') return 0;
    HANDLE a = open_for_identity(path_a);
    if (a == INVALID_HANDLE_VALUE) return 0;
    HANDLE b = open_for_identity(path_b);
    if (b == INVALID_HANDLE_VALUE) {
        CloseHandle(a);
        return 0;
    }
    BY_HANDLE_FILE_INFORMATION ia = {}, ib = {};
    bool same = GetFileInformationByHandle(a, &ia) && GetFileInformationByHandle(b, &ib) &&
                ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
                ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
    CloseHandle(a);
    CloseHandle(b);
    return same ? 1 : 0;
}

// Windows' own lock: the lock file open with no sharing at all, so that no other open of it
// succeeds while this one lasts; the system closes it when the process ends.
int32_t plat_file_lock(const char* path, PlatLock* lock) {
    if (lock != nullptr) *lock = 0;
    if (path == nullptr || path[0] == '\0' || lock == nullptr) return PLAT_LOCK_UNAVAILABLE;
    int32_t slot = 0;
    while (slot < MAX_LOCKS && held_locks[slot] != nullptr) slot++;
    if (slot == MAX_LOCKS) return PLAT_LOCK_UNAVAILABLE;
    DWORD attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
        !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return lock_directory(path, slot, lock);
    HANDLE h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION
                   ? PLAT_LOCK_HELD
                   : PLAT_LOCK_UNAVAILABLE;
    }
    BY_HANDLE_FILE_INFORMATION info = {};
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
        CloseHandle(h);
        return PLAT_LOCK_UNAVAILABLE;
    }
    held_locks[slot] = h;
    *lock = static_cast<PlatLock>(slot + 1);
    return PLAT_LOCK_TAKEN;
}

void plat_file_unlock(PlatLock lock) {
    if (lock == 0 || lock > static_cast<PlatLock>(MAX_LOCKS)) return;
    HANDLE& h = held_locks[lock - 1];
    if (h != nullptr) CloseHandle(h);
    h = nullptr;
}

// A directory under the user's profile is private to the user by its inherited access.
int32_t plat_make_dir(const char* path) {
    if (path == nullptr || path[0] == '\0') return 0;
    return CreateDirectoryA(path, nullptr) ? 1 : 0;
}

int32_t plat_change_dir(const char* path) {
    return path != nullptr && path[0] != '\0' && SetCurrentDirectoryA(path) ? 1 : 0;
}

int32_t plat_program_dir(char* out, size_t cap) {
    if (out == nullptr || cap == 0) return 0;
    out[0] = '\0';
    char exe[32768];
    DWORD length = GetModuleFileNameA(nullptr, exe, sizeof exe);
    if (length == 0 || length >= sizeof exe) return 0;
    char* cut = nullptr;
    for (char* p = exe; *p != '\0'; p++) {
        if (*p == '\\' || *p == '/') cut = p;
    }
    if (cut == nullptr) return 0;
    *cut = '\0';
    size_t dir_length = strlen(exe);
    if (dir_length + 1 > cap) return 0;
    memcpy(out, exe, dir_length + 1);
    return static_cast<int32_t>(dir_length);
}

void plat_catch_close_requests() {
    if (close_event == nullptr) close_event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (close_request && close_event != nullptr) SetEvent(close_event);
    SetConsoleCtrlHandler(on_console_event, TRUE);
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
}

int32_t plat_close_requested() { return close_request ? 1 : 0; }

void plat_clear_close_request() {
    InterlockedExchange(&close_request, 0);
    if (close_event != nullptr) ResetEvent(close_event);
}

void* win32_close_event() { return close_event; }

void win32_note_close_request() { note_close_request(); }

extern "C" int win32_rename_replace(const char* from, const char* to) {
    if (from == nullptr || to == nullptr) {
        errno = EINVAL;
        return -1;
    }
    if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 0;
    errno = EACCES;
    return -1;
}

extern "C" char* win32_mkdtemp(char* pattern) {
    size_t length = pattern != nullptr ? strlen(pattern) : 0;
    if (length < 6 || strcmp(pattern + length - 6, "XXXXXX") != 0) {
        errno = EINVAL;
        return nullptr;
    }
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    uint32_t seed = GetTickCount() ^ (GetCurrentProcessId() << 16);
    for (int32_t attempt = 0; attempt < 100; attempt++) {
        for (size_t i = length - 6; i < length; i++) {
            seed = seed * 1103515245u + 12345u;
            pattern[i] = letters[(seed >> 16) % (sizeof letters - 1)];
        }
        if (CreateDirectoryA(pattern, nullptr)) return pattern;
        if (GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    errno = EEXIST;
    return nullptr;
}
