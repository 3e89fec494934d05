// Files as small handle numbers over a table of descriptors.
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/platform.h"

namespace {

// Handles are index + 1, so they stay small and nonzero.
constexpr int32_t MAX_FILES = 256;

struct FileTable {
    int fds[MAX_FILES];  // descriptor + 1 of each handle's file; 0 is a free slot
    int32_t open_count;  // slots in use
};
FileTable files = {};

bool write_all(int fd, const uint8_t* bytes, size_t count) {
    while (count > 0) {
        ssize_t done = write(fd, bytes, count);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        bytes += done;
        count -= static_cast<size_t>(done);
    }
    return true;
}

// The directory part of a path ("." for a bare name), for syncing it after a rename.
std::string directory_of(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Makes a finished rename survive a crash of the whole machine, not only of the program.
void sync_directory(const std::string& dir) {
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// The last part of a path.
std::string base_name_of(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The name of plat_file_replace's temporary files for a path: PATH.new-XXXXXX.
constexpr const char* TEMPORARY_INFIX = ".new-";
constexpr size_t TEMPORARY_RANDOM = 6;  // the X's mkostemp fills in

// Removes the temporary files of earlier replacements of path that never reached their
// rename: plain files of this user, with exactly the name mkostemp would have made.
void remove_leftovers(const std::string& path) {
    std::string prefix = base_name_of(path) + TEMPORARY_INFIX;
    int dir_fd = open(directory_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd < 0) return;
    DIR* dir = fdopendir(dir_fd);
    if (dir == nullptr) {
        close(dir_fd);
        return;
    }
    while (dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if (strlen(name) != prefix.size() + TEMPORARY_RANDOM) continue;
        if (strncmp(name, prefix.c_str(), prefix.size()) != 0) continue;
        struct stat info;
        if (fstatat(dir_fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(info.st_mode) || info.st_uid != geteuid()) continue;
        unlinkat(dir_fd, name, 0);
    }
    closedir(dir);
}

int fd_of(PlatFile file) {
    if (file == 0 || file > static_cast<PlatFile>(MAX_FILES)) return -1;
    return files.fds[file - 1] - 1;
}

}  // namespace

PlatFile plat_file_open(const char* name) {
    if (name == nullptr || name[0] == '\0') return 0;
    int32_t slot = 0;
    while (slot < MAX_FILES && files.fds[slot] != 0) slot++;
    if (slot == MAX_FILES) return 0;
    // Opened without blocking, so that a named pipe put in place of a data file cannot hold
    // the game up before it is seen not to be a plain file; reads block as usual afterwards.
    int fd = open(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return 0;
    struct stat info;
    // Only plain files: a directory or a device is not a file the game can read.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        close(fd);
        return 0;
    }
    files.fds[slot] = fd + 1;
    files.open_count++;
    return static_cast<PlatFile>(slot + 1);
}

int32_t plat_file_read(PlatFile file, void* buffer, uint32_t count, uint32_t* got) {
    if (got != nullptr) *got = 0;
    int fd = fd_of(file);
    if (fd < 0 || (buffer == nullptr && count > 0)) return 0;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint32_t done = 0;
    while (done < count) {
        ssize_t n = read(fd, out + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return 0;
        if (n == 0) break;
        done += static_cast<uint32_t>(n);
    }
    if (got != nullptr) *got = done;
    return 1;
}

int64_t plat_file_seek(PlatFile file, int64_t offset, int32_t origin) {
    int fd = fd_of(file);
    if (fd < 0) return -1;
    int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : -1;
    if (whence < 0) return -1;
    // lseek refuses a negative result and leaves the position where it was.
    off_t at = lseek(fd, static_cast<off_t>(offset), whence);
    return at < 0 ? -1 : static_cast<int64_t>(at);
}

void plat_file_close(PlatFile file) {
    int fd = fd_of(file);
    if (fd < 0) return;
    close(fd);
    files.fds[file - 1] = 0;
    files.open_count--;
}

int32_t files_open_count() { return files.open_count; }

void files_close_all() {
    for (int32_t slot = 0; slot < MAX_FILES; slot++) {
        if (files.fds[slot] != 0) close(files.fds[slot] - 1);
    }
    files = {};
}

int32_t files_current_dir_writable_system() {
    struct statvfs fs;
    if (statvfs(".", &fs) != 0) return 0;
    if (fs.f_flag & ST_RDONLY) return 0;
    if (fs.f_bavail == 0) return 0;
    return access(".", W_OK) == 0 ? 1 : 0;
}

int32_t plat_user_data_dir(char* out, size_t cap) {
    if (out == nullptr || cap == 0) return 0;
    out[0] = '\0';
    const char* data_home = getenv("XDG_DATA_HOME");
    const char* home = getenv("HOME");
    const char* base = nullptr;
    const char* suffix = "";
    // A relative XDG_DATA_HOME is invalid and ignored, as the directory standard says.
    if (data_home != nullptr && data_home[0] == '/') {
        base = data_home;
    } else if (home != nullptr && home[0] == '/') {
        base = home;
        suffix = "/.local/share";
    } else {
        return 0;
    }
    size_t base_length = strlen(base);
    while (base_length > 1 && base[base_length - 1] == '/') base_length--;
    if (base_length == 1 && suffix[0] != '\0') base_length = 0;  // HOME is "/"
    size_t length = base_length + strlen(suffix);
    if (length + 1 > cap) return 0;
    memcpy(out, base, base_length);
    strcpy(out + base_length, suffix);
    return static_cast<int32_t>(length);
}

int32_t plat_path_exists(const char* path) {
    struct stat info;
    return path != nullptr && path[0] != '\0' && lstat(path, &info) == 0 ? 1 : 0;
}

int32_t plat_file_replace(const char* path, const void* bytes, uint32_t size) {
    if (path == nullptr || path[0] == '\0' || (bytes == nullptr && size > 0)) return 0;
    // mkstemp makes a new file under a name nobody else has (O_EXCL), so nothing planted in
    // the directory beforehand is followed or blocks the save.
    std::string temp = std::string(path) + TEMPORARY_INFIX + std::string(TEMPORARY_RANDOM, 'X');
    int fd = mkostemp(&temp[0], O_CLOEXEC);
    if (fd < 0) return 0;
    bool written = fchmod(fd, 0644) == 0 &&
                   write_all(fd, static_cast<const uint8_t*>(bytes), size) && fsync(fd) == 0;
    bool closed = close(fd) == 0;
    if (!written || !closed || rename(temp.c_str(), path) != 0) {
        unlink(temp.c_str());
        return 0;
    }
    sync_directory(directory_of(path));
    remove_leftovers(path);
    return 1;
}

int32_t plat_file_rename(const char* from, const char* to) {
    if (from == nullptr || to == nullptr || from[0] == '\0' || to[0] == '\0') return 0;
    if (rename(from, to) != 0) return 0;
    sync_directory(directory_of(to));
    return 1;
}

int32_t plat_make_dir(const char* path) {
    if (path == nullptr || path[0] == '\0') return 0;
    return mkdir(path, 0700) == 0 ? 1 : 0;
}

int32_t plat_same_file(const char* path_a, const char* path_b) {
    if (path_a == nullptr || path_b == nullptr || path_a[0] == '\0' || path_b[0] == '\0') return 0;
    struct stat a, b;
    if (stat(path_a, &a) != 0 || stat(path_b, &b) != 0) return 0;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino ? 1 : 0;
}

int32_t plat_file_lock(const char* path, PlatLock* lock) {
    if (lock != nullptr) *lock = 0;
    if (path == nullptr || path[0] == '\0' || lock == nullptr) return PLAT_LOCK_UNAVAILABLE;
    // Without blocking, so that a named pipe at the name cannot hold the program up; a lock
    // file in a place that takes no new file can still be locked when it exists.
    const int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
    int fd = open(path, O_RDWR | O_CREAT | flags, 0644);
    if (fd < 0) fd = open(path, O_RDONLY | flags);
    if (fd < 0) return PLAT_LOCK_UNAVAILABLE;
    struct stat info;
    if (fstat(fd, &info) != 0 || !(S_ISREG(info.st_mode) || S_ISDIR(info.st_mode))) {
        close(fd);
        return PLAT_LOCK_UNAVAILABLE;
    }
    // flock belongs to this open file: the system drops it when the process ends, and a
    // second open of the same file (in this process too) cannot take it meanwhile.
    int result;
    do {
        result = flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        bool held = errno == EWOULDBLOCK;
        close(fd);
        return held ? PLAT_LOCK_HELD : PLAT_LOCK_UNAVAILABLE;
    }
    *lock = static_cast<PlatLock>(fd) + 1;
    return PLAT_LOCK_TAKEN;
}

void plat_file_unlock(PlatLock lock) {
    if (lock == 0) return;
    close(static_cast<int>(lock - 1));
}

int32_t plat_change_dir(const char* path) {
    return path != nullptr && path[0] != '\0' && chdir(path) == 0 ? 1 : 0;
}

// An installed game is told by its share/games tree here (shell/main.cpp), not by a folder.
int32_t plat_in_programs_folder(const char*) { return 0; }

int32_t plat_program_dir(char* out, size_t cap) {
    if (out == nullptr || cap == 0) return 0;
    out[0] = '\0';
    char exe[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (length <= 0) return 0;
    exe[length] = '\0';
    char* slash = strrchr(exe, '/');
    if (slash == nullptr) return 0;
    *slash = '\0';
    size_t dir_length = strlen(exe);
    if (dir_length + 1 > cap) return 0;
    memcpy(out, exe, dir_length + 1);
    return static_cast<int32_t>(dir_length);
}
