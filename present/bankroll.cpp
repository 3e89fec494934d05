// The bankroll file "slots.dat": where it lives, reading and verifying it, writing it back.
#include "present/bankroll.h"

#include <cstdio>
#include <cstring>

#include "platform/byte_order.h"
#include "platform/platform.h"
#include "play/machine.h"

namespace {

constexpr size_t PATH_CAP = 4096;

struct BankrollState {
    char path[PATH_CAP];  // bankroll_path: "slots.dat" or the fallback's file
    int32_t claimed;      // the place is chosen for this run
    int32_t has_place;    // there is a place to save to at all
    int32_t held;         // another running game holds the place's lock: it is not touched
    PlatLock lock;        // the lock on the place's lock file, 0 when none could be had
    PlatLock dir_lock;    // the lock on the place's directory, 0 when none could be had
    int32_t loaded;       // load_bankroll has run for a place that is not another game's
    int32_t saves_tried;  // saves attempted, and whether the last one failed
    int32_t last_save_failed;
    int32_t told;  // the player was told the bankroll could not be saved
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

// The record's layout (bankroll.h): four arrays of ACCOUNT_COUNT 32-bit entries, then the
// checksum.
constexpr int32_t RECORD_ARRAYS = 4;
constexpr int32_t RECORD_ENTRY_SIZE = 4;
constexpr int32_t RECORD_ARRAY_SIZE = ACCOUNT_COUNT * RECORD_ENTRY_SIZE;   // 24
constexpr int32_t RECORD_CHECKSUM_AT = RECORD_ARRAYS * RECORD_ARRAY_SIZE;  // 96
static_assert(RECORD_CHECKSUM_AT + RECORD_ENTRY_SIZE == BANKROLL_FILE_SIZE, "the record's size");

// Where entry i of array a lies in the record.
int32_t record_entry_at(int32_t a, int32_t i) {
    return a * RECORD_ARRAY_SIZE + i * RECORD_ENTRY_SIZE;
}

// Array a (0 to 3) of the table in file order.
int32_t* account_array(AccountTable& table, int32_t a) {
    int32_t* const arrays[RECORD_ARRAYS] = {table.bankroll, table.games, table.action,
                                            table.amount_won};
    return arrays[a];
}

int32_t checksum_of(const AccountTable& t) {
    // Unsigned arithmetic wraps like the signed 32-bit sum the file was made with.
    uint32_t sum = 0;
    for (int32_t i = 0; i < ACCOUNT_COUNT; i += 2) {
        sum += static_cast<uint32_t>(t.bankroll[i]) - static_cast<uint32_t>(t.bankroll[i + 1]);
        sum += static_cast<uint32_t>(t.games[i]) - static_cast<uint32_t>(t.games[i + 1]);
        sum += static_cast<uint32_t>(t.action[i]) - static_cast<uint32_t>(t.action[i + 1]);
        sum += static_cast<uint32_t>(t.amount_won[i]) - static_cast<uint32_t>(t.amount_won[i + 1]);
    }
    sum += static_cast<uint32_t>(t.bankroll[0]) ^ CHECKSUM_KEY_1;
    sum += static_cast<uint32_t>(t.games[2]) ^ CHECKSUM_KEY_2;
    return static_cast<int32_t>(sum);
}

// Sets the file's place; false when the name does not fit.
bool set_place(const char* path) {
    return std::snprintf(state.path, sizeof state.path, "%s", path) < int(sizeof state.path);
}

// Reads and verifies the file at the place; the accounts get its values only when all 100
// bytes arrived and the checksum matches, the defaults otherwise. Bytes past 100 are ignored.
// Anything there that is not a plain file, or cannot be read, counts as a damaged file: it
// is never read (a named pipe with no writer would hold the game up for ever). Returns false
// for a plain file that was opened and found damaged.
bool read_accounts(const char* path) {
    uint8_t bytes[BANKROLL_FILE_SIZE];
    uint32_t got = 0;
    PlatFile file = plat_file_open(path);
    if (file == 0) {
        set_default_accounts();
        return true;
    }
    int32_t read = plat_file_read(file, bytes, sizeof bytes, &got);
    plat_file_close(file);
    if (!read || got != sizeof bytes) {
        set_default_accounts();
        return false;
    }
    AccountTable table = {};
    for (int32_t a = 0; a < RECORD_ARRAYS; a++)
        for (int32_t i = 0; i < ACCOUNT_COUNT; i++)
            account_array(table, a)[i] =
                static_cast<int32_t>(get32le(bytes + record_entry_at(a, i)));
    int32_t stored = static_cast<int32_t>(get32le(bytes + RECORD_CHECKSUM_AT));
    if (stored != checksum_of(table)) {
        set_default_accounts();
        return false;
    }
    accounts = table;
    return true;
}

// A damaged file is not lost to the next save: it is kept beside as PATH.damaged (replacing
// an older one), and the player is told once, on stderr.
void keep_damaged_file(const char* path) {
    char kept[PATH_CAP + 16];
    if (std::snprintf(kept, sizeof kept, "%s.damaged", path) >= int(sizeof kept)) return;
    if (!plat_file_rename(path, kept)) return;
    std::fprintf(stderr,
                 "vantorel: the bankroll file %s is damaged; it is kept as %s, and this game "
                 "starts over with a fresh bankroll\n",
                 path, kept);
}

// Creates every missing directory of a path (which has no trailing slash), privately, as the
// user's data directory is meant to be.
void make_parents(const char* path) {
    char prefix[PATH_CAP];
    size_t length = std::strlen(path);
    if (length >= sizeof prefix) return;
    for (size_t i = 1; i <= length; i++) {
        if (path[i] != '/' && path[i] != '\0') continue;
        std::memcpy(prefix, path, i);
        prefix[i] = '\0';
        plat_make_dir(prefix);
    }
}

void write_note(const char* dir) {
    char name[PATH_CAP];
    if (std::snprintf(name, sizeof name, "%s/about.txt", dir) >= int(sizeof name)) return;
    char text[1024];
    size_t length = 0;
    for (const char* line : note_lines) {
        int n = std::snprintf(text + length, sizeof text - length, "%s\n", line);
        if (n < 0 || size_t(n) >= sizeof text - length) return;
        length += size_t(n);
    }
    plat_file_replace(name, text, static_cast<uint32_t>(length));
}

// The fallback place under the user's data directory, when the current one takes no file. It
// is created (with the note, which is written once the place is locked) when missing. False
// when there is no such place.
bool choose_fallback(bool* created) {
    char data_dir[PATH_CAP];
    char dir[PATH_CAP];
    char path[PATH_CAP];
    *created = false;
    int32_t length = plat_user_data_dir(data_dir, sizeof data_dir);
    bool fits = length > 0 &&
                std::snprintf(dir, sizeof dir, "%s/marzelcd", data_dir) < int(sizeof dir) &&
                std::snprintf(path, sizeof path, "%s/slots.dat", dir) < int(sizeof path);
    if (!fits || !set_place(path)) return false;
    make_parents(data_dir);
    *created = plat_make_dir(dir) == 1;
    return true;
}

// The directory part of the place ("." for the current one).
void place_dir(char* out, size_t cap) {
    std::snprintf(out, cap, "%s", state.path);
    char* slash = std::strrchr(out, '/');
    if (slash != nullptr) {
        *slash = '\0';
    } else {
        std::snprintf(out, cap, ".");
    }
}

// One game per bankroll: a second game on the same file would save over the first's. The
// place's directory is locked, which nothing planted at the lock file's name (a directory, a
// named pipe, a link) can stand in for, and so is the lock file beside the file, which is what
// earlier versions lock. False when another game holds either.
bool lock_place() {
    char dir[PATH_CAP];
    place_dir(dir, sizeof dir);
    char lock_path[PATH_CAP + 8];
    std::snprintf(lock_path, sizeof lock_path, "%s.lock", state.path);
    if (plat_file_lock(dir, &state.dir_lock) == PLAT_LOCK_HELD ||
        plat_file_lock(lock_path, &state.lock) == PLAT_LOCK_HELD) {
        plat_file_unlock(state.dir_lock);
        state.dir_lock = 0;
        return false;
    }
    return true;
}

}  // namespace

int32_t bankroll_checksum() { return checksum_of(accounts); }

const char* bankroll_path() { return state.path[0] ? state.path : "slots.dat"; }

void bankroll_reset() {
    plat_file_unlock(state.lock);
    plat_file_unlock(state.dir_lock);
    state = {};
}

int32_t bankroll_claim(int32_t shared_data) {
    if (state.claimed) return state.held ? 0 : 1;
    state.claimed = 1;
    state.has_place = 1;
    bool created = false;
    set_place("slots.dat");
    // Installed data is shared by every user and never written, even where it could be (as
    // root): its bankroll is the user's own, and one that may lie there is not read. The
    // install's mark tells it whichever copy of the game runs in it (another prefix's, a
    // link elsewhere); main also knows the executable's own installed data.
    if (shared_data || plat_path_exists(INSTALL_MARK)) {
        state.has_place = choose_fallback(&created);
    } else if (!plat_path_exists(state.path) && !plat_current_dir_writable()) {
        // Nowhere to go: keep "slots.dat", whose save will fail.
        if (!choose_fallback(&created)) set_place("slots.dat");
    }
    if (!state.has_place) {
        set_place("slots.dat");
        return 1;
    }
    if (!lock_place()) {
        state.held = 1;
        return 0;
    }
    if (created) {
        char dir[PATH_CAP];
        place_dir(dir, sizeof dir);
        write_note(dir);
    }
    return 1;
}

void load_bankroll(int32_t shared_data) {
    bankroll_claim(shared_data);
    set_default_accounts();
    // With no user data directory for installed data the accounts start fresh and are not
    // saved; another game's bankroll is neither read nor written.
    if (state.held) return;
    state.loaded = 1;
    if (state.has_place && plat_path_exists(state.path) && !read_accounts(state.path))
        keep_damaged_file(state.path);
}

void save_bankroll() {
    if (!state.loaded) return;
    state.saves_tried++;
    state.last_save_failed = 1;
    if (!state.has_place) return;

    uint8_t bytes[BANKROLL_FILE_SIZE];
    for (int32_t a = 0; a < RECORD_ARRAYS; a++)
        for (int32_t i = 0; i < ACCOUNT_COUNT; i++)
            put32le(bytes + record_entry_at(a, i),
                    static_cast<uint32_t>(account_array(accounts, a)[i]));
    put32le(bytes + RECORD_CHECKSUM_AT, static_cast<uint32_t>(bankroll_checksum()));
    // The old file stays whole until the new one is complete on disk and renamed over it.
    if (plat_file_replace(state.path, bytes, sizeof bytes)) state.last_save_failed = 0;
}

void bankroll_report_unsaved(PlatWindow window) {
    if (state.told || state.saves_tried == 0 || !state.last_save_failed) return;
    state.told = 1;
    char text[PATH_CAP + 200];
    if (state.has_place) {
        std::snprintf(text, sizeof text,
                      "The bankroll could not be saved to %s. The winnings and statistics of "
                      "this game are lost.",
                      state.path);
    } else {
        std::snprintf(text, sizeof text,
                      "There is no place to save the bankroll (no user data directory). The "
                      "winnings and statistics of this game are lost.");
    }
    plat_message_box(window, text, "ORVANIA", MB_OK | MB_ICONERROR);
}
