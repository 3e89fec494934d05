// The bankroll file: the input as "slots.dat". The accounts come out as the file's values when
// it is whole and its checksum holds, as the defaults otherwise, with the input kept as
// "slots.dat.damaged"; what is saved then loads back unchanged, and nothing but the file, its
// lock file and the damaged one is left in the directory.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_session.h"
#include "platform/byte_order.h"
#include "play/machine.h"
#include "present/bankroll.h"

namespace {

// Only the bankroll and its lock file lie in the current directory.
bool only_bankroll_files() {
    DIR* dir = opendir(".");
    if (dir == nullptr) return false;
    bool only = true;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != ".." && name != "slots.dat" && name != "slots.dat.lock" &&
            name != "slots.dat.damaged")
            only = false;
    }
    closedir(dir);
    return only;
}

// The file's bytes, or "absent".
std::string contents(const char* name) {
    FILE* file = std::fopen(name, "rb");
    if (file == nullptr) return "absent";
    std::string bytes;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, n);
    std::fclose(file);
    return bytes;
}

// load_bankroll with the player's notice about a damaged file kept off the fuzzer's output.
void load_quietly() {
    std::fflush(stderr);
    int saved = dup(2);
    int null = open("/dev/null", O_WRONLY);
    if (saved < 0 || null < 0 || dup2(null, 2) < 0) std::abort();
    load_bankroll(0);
    std::fflush(stderr);
    if (dup2(saved, 2) < 0) std::abort();
    close(saved);
    close(null);
}

bool same(const AccountTable& a, const AccountTable& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

void fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_start();
    // The file lives in the current directory; libFuzzer's own paths may be relative, so the
    // previous directory is restored afterwards.
    int previous = open(".", O_RDONLY | O_DIRECTORY);
    if (previous < 0 || chdir(fuzz_dir().c_str()) != 0) std::abort();
    fuzz_write("slots.dat", data, size);

    set_default_accounts();
    AccountTable defaults = accounts;
    AccountTable stored = {};
    bool valid = false;
    if (size >= size_t(BANKROLL_FILE_SIZE)) {
        int32_t* arrays[4] = {stored.bankroll, stored.games, stored.action, stored.amount_won};
        for (int32_t a = 0; a < 4; a++)
            for (int32_t i = 0; i < ACCOUNT_COUNT; i++)
                arrays[a][i] = int32_t(get32le(data + 24 * a + 4 * i));
        accounts = stored;
        valid = bankroll_checksum() == int32_t(get32le(data + 96));
    }

    bankroll_reset();
    accounts = {};
    load_quietly();
    if (!same(accounts, valid ? stored : defaults)) fail("loaded accounts");
    std::string input(reinterpret_cast<const char*>(data), size);
    if (contents("slots.dat.damaged") != (valid ? "absent" : input)) fail("damaged file kept");

    AccountTable saved = accounts;
    save_bankroll();
    if (!only_bankroll_files()) fail("temporary file left behind");
    bankroll_reset();
    accounts = {};
    load_bankroll(0);
    if (!same(accounts, saved)) fail("saved accounts do not load back");
    bankroll_reset();
    unlink("slots.dat.damaged");
    if (fchdir(previous) != 0) std::abort();
    close(previous);
    fuzz_check_released();
    return 0;
}
