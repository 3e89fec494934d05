// The bankroll file "slots.dat": where it lives, reading and verifying it, writing it back.
#include "present/bankroll.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"
#include "play/machine.h"

namespace {

constexpr size_t PATH_CAP = 4096;

struct BankrollState {
    char path[PATH_CAP];           // bankroll_path: "slots.dat" or the fallback's file
    char temp_path[PATH_CAP + 4];  // path + ".tmp": each save is written here first
    char dir[PATH_CAP];            // the directory holding path, synced after the rename
    int32_t loaded;                // load_bankroll chose a place that save_bankroll may write
};
BankrollState state = {};

// Any fixed pair works; stored files depend on these exact values.
constexpr uint32_t CHECKSUM_KEY_1 = 0x5A3C;
constexpr uint32_t CHECKSUM_KEY_2 = 0x1E87;

// The note left in a fallback directory the game creates, one line per entry.
const char* const note_lines[9] = {
    "This directory and the files in it were created by:",
    "",
    "     Orvania",
    "",
    "The file(s) in this directory can be safely deleted, but",
    "if you do you may lose your casino bankroll information.",
    "",
    "Good luck, and I hope you can visit Orvania again soon!",
    "",
};

// Array a (0 to 3) of the table in file order.
int32_t* account_array(AccountTable& table, int32_t a) {
    int32_t* const arrays[4] = {table.bankroll, table.games, table.action, table.amount_won};
    return arrays[a];
}

int32_t checksum_of(const AccountTable& t) {
    // Unsigned arithmetic wraps like the signed 32-bit sum the file was made with.
    uint32_t sum = 0;
    for (int32_t i = 0; i < ACCOUNT_COUNT; i += 2) {
        sum += static_cast<uint32_t>(t.bankroll[i]) - static_cast<uint32_t>(t.bankroll[i + 1]);
        sum += static_cast<uint32_t>(t.games[i]) - static_cast<uint32_t>(t.games[i + 1]);
        sum += static_cast<uint32_t>(t.action[i]) - static_cast<uint32_t>(t.action[i + 1]);
        sum += static_cast<uint32_t>(t.amount_won[i]) -
               static_cast<uint32_t>(t.amount_won[i + 1]);
    }
    sum += static_cast<uint32_t>(t.bankroll[0]) ^ CHECKSUM_KEY_1;
    sum += static_cast<uint32_t>(t.games[2]) ^ CHECKSUM_KEY_2;
    return static_cast<int32_t>(sum);
}

uint32_t get32le(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void put32le(uint8_t* p, uint32_t value) {
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
    p[2] = static_cast<uint8_t>(value >> 16);
    p[3] = static_cast<uint8_t>(value >> 24);
}

// Sets the file's place; false when the name does not fit.
bool set_place(const char* dir, const char* path) {
    if (std::snprintf(state.dir, sizeof state.dir, "%s", dir) >= int(sizeof state.dir))
        return false;
    if (std::snprintf(state.path, sizeof state.path, "%s", path) >= int(sizeof state.path))
        return false;
    std::snprintf(state.temp_path, sizeof state.temp_path, "%s.tmp", state.path);
    return true;
}

// Reads and verifies an opened file; the accounts get its values only when all 100 bytes
// arrived and the checksum matches, the defaults otherwise. Bytes past 100 are ignored.
void read_accounts(std::FILE* file) {
    uint8_t bytes[BANKROLL_FILE_SIZE];
    size_t got = std::fread(bytes, 1, sizeof bytes, file);
    std::fclose(file);
    if (got != sizeof bytes) {
        set_default_accounts();
        return;
    }
    AccountTable table = {};
    for (int32_t a = 0; a < 4; a++)
        for (int32_t i = 0; i < ACCOUNT_COUNT; i++)
            account_array(table, a)[i] = static_cast<int32_t>(get32le(bytes + 24 * a + 4 * i));
    int32_t stored = static_cast<int32_t>(get32le(bytes + 96));
    if (stored != checksum_of(table)) {
        set_default_accounts();
        return;
    }
    accounts = table;
}

// Opens a file for reading. Anything at the path that is not a plain file (a named pipe, a
// device, a directory) counts as a damaged file: it is opened without blocking and never read,
// because a pipe with no writer would hold the game up for ever. Null when nothing is there.
std::FILE* open_existing(const char* path, bool* damaged) {
    *damaged = false;
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return nullptr;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        close(fd);
        *damaged = true;
        return nullptr;
    }
    std::FILE* file = fdopen(fd, "rb");
    if (!file) {
        close(fd);
        *damaged = true;
    }
    return file;
}

// Reads the accounts from a path that load_bankroll found something at; false when nothing is
// there.
bool read_existing(const char* path) {
    bool damaged = false;
    std::FILE* file = open_existing(path, &damaged);
    if (file) {
        read_accounts(file);
        return true;
    }
    if (!damaged) return false;
    set_default_accounts();
    return true;
}

// Creates every missing directory of a path (which has no trailing slash).
void make_parents(const char* path) {
    char prefix[PATH_CAP];
    size_t length = std::strlen(path);
    if (length >= sizeof prefix) return;
    for (size_t i = 1; i <= length; i++) {
        if (path[i] != '/' && path[i] != '\0') continue;
        std::memcpy(prefix, path, i);
        prefix[i] = '\0';
        // Private, as the user's data directory is meant to be.
        mkdir(prefix, 0700);
    }
}

void write_note(const char* dir) {
    char name[PATH_CAP];
    if (std::snprintf(name, sizeof name, "%s/about.txt", dir) >= int(sizeof name)) return;
    std::FILE* note = std::fopen(name, "w");
    if (!note) return;
    for (const char* line : note_lines) std::fprintf(note, "%s\n", line);
    std::fclose(note);
}

// The fallback place under the user's data directory, when the current one takes no file.
// False when there is no such place; the path stays "slots.dat" then.
bool load_from_fallback() {
    char data_dir[PATH_CAP];
    char dir[PATH_CAP];
    char path[PATH_CAP];
    int32_t length = plat_user_data_dir(data_dir, sizeof data_dir);
    bool fits = length > 0 &&
                std::snprintf(dir, sizeof dir, "%s/marzelcd", data_dir) < int(sizeof dir) &&
                std::snprintf(path, sizeof path, "%s/slots.dat", dir) < int(sizeof path);
    // Nowhere to go: keep "slots.dat", whose save will fail quietly.
    if (!fits || !set_place(dir, path)) {
        set_place(".", "slots.dat");
        set_default_accounts();
        return false;
    }
    make_parents(data_dir);
    if (mkdir(dir, 0755) == 0) {
        write_note(dir);
        set_default_accounts();
        return true;
    }
    if (!read_existing(path)) set_default_accounts();
    return true;
}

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

// Makes a finished rename survive a crash of the whole machine, not only of the game.
void sync_dir(const char* dir) {
    int fd = open(dir, O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

}  // namespace

int32_t bankroll_checksum() { return checksum_of(accounts); }

const char* bankroll_path() { return state.path[0] ? state.path : "slots.dat"; }

void bankroll_reset() { state = {}; }

void load_bankroll(int32_t shared_data) {
    set_place(".", "slots.dat");
    state.loaded = 1;
    // Installed data is shared by every user and never written, even where it could be (as
    // root): its bankroll is the user's own, and one that may lie there is not read. With no
    // user data directory the accounts start fresh and are not saved.
    if (shared_data) {
        if (!load_from_fallback()) state.loaded = 0;
        return;
    }
    if (read_existing(state.path)) return;
    if (plat_current_dir_writable()) {
        set_default_accounts();
        return;
    }
    load_from_fallback();
}

void save_bankroll() {
    if (!state.loaded) return;

    uint8_t bytes[BANKROLL_FILE_SIZE];
    for (int32_t a = 0; a < 4; a++)
        for (int32_t i = 0; i < ACCOUNT_COUNT; i++)
            put32le(bytes + 24 * a + 4 * i, static_cast<uint32_t>(account_array(accounts, a)[i]));
    put32le(bytes + 96, static_cast<uint32_t>(bankroll_checksum()));

    // The old file stays whole until the new one is complete on disk and renamed over it. A
    // link planted at the temporary name is not followed.
    int fd = open(state.temp_path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return;
    bool written = write_all(fd, bytes, sizeof bytes) && fsync(fd) == 0;
    bool closed = close(fd) == 0;
    if (!written || !closed || std::rename(state.temp_path, state.path) != 0) {
        std::remove(state.temp_path);
        return;
    }
    sync_dir(state.dir);
}
