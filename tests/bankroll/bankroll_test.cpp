// The bankroll file: its exact bytes, verification on load, the fallback place and the
// all-or-nothing save.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/headless.h"
#include "play/machine.h"
#include "present/bankroll.h"

namespace fs = std::filesystem;

namespace {

typedef std::vector<uint8_t> Bytes;

// A table whose sum wraps past 32 bits and whose entries 1 to 5 all differ from the defaults.
// Its checksum, 0x7FFF4C66, was worked out separately from these values.
AccountTable wrapping_table() {
    AccountTable t = {};
    const int32_t bankroll[6] = {2147483000, -2147483000, -7, 3, 0, 100000};
    const int32_t games[6] = {12, 0, 5, 1, 70000, 2};
    const int32_t action[6] = {30, 0, 9, 0, 0, 0};
    const int32_t won[6] = {180, 0, 0, 0, 0, -1};
    for (int i = 0; i < 6; i++) {
        t.bankroll[i] = bankroll[i];
        t.games[i] = games[i];
        t.action[i] = action[i];
        t.amount_won[i] = won[i];
    }
    return t;
}
constexpr uint32_t WRAPPING_CHECKSUM = 0x7FFF4C66;
// Defaults: 100 ^ 0x5A3C plus 0 ^ 0x1E87.
constexpr uint32_t DEFAULT_CHECKSUM = 0x78DF;

void put32(Bytes& out, uint32_t v) {
    for (int i = 0; i < 4; i++) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The file as the format lays it out, built here independently of the module's writer.
Bytes file_bytes(const AccountTable& t, uint32_t checksum) {
    Bytes out;
    for (int32_t v : t.bankroll) put32(out, static_cast<uint32_t>(v));
    for (int32_t v : t.games) put32(out, static_cast<uint32_t>(v));
    for (int32_t v : t.action) put32(out, static_cast<uint32_t>(v));
    for (int32_t v : t.amount_won) put32(out, static_cast<uint32_t>(v));
    put32(out, checksum);
    return out;
}

Bytes read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_all(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

bool same_accounts(const AccountTable& a, const AccountTable& b) {
    return file_bytes(a, 0) == file_bytes(b, 0);
}

AccountTable default_table() {
    AccountTable t = {};
    for (int i = 0; i < 6; i++) t.bankroll[i] = 100;
    return t;
}

// Names in the directory other than the bankroll and its lock file: nothing may be left.
std::vector<std::string> strays(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        std::string name = entry.path().filename().string();
        if (name != "slots.dat" && name != "slots.dat.lock") names.push_back(name);
    }
    return names;
}

const char* const note_text =
    "This directory and the files in it were created by:\n"
    "\n"
    "     Orvania\n"
    "\n"
    "The file(s) in this directory can be safely deleted, but\n"
    "if you do you may lose your casino bankroll information.\n"
    "\n"
    "Good luck, and I hope you can visit Orvania again soon!\n"
    "\n";

// Each test runs in a fresh temporary current directory, with a user data directory whose
// parents do not exist yet.
class Bankroll : public ::testing::Test {
protected:
    fs::path old_dir, root, data_home, fallback;

    void SetUp() override {
        old_dir = fs::current_path();
        char name[] = "/tmp/bankroll-test-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        root = name;
        fs::create_directory(root / "game");
        fs::current_path(root / "game");
        data_home = root / "home" / "user" / "data";
        fallback = data_home / "marzelcd";
        setenv("XDG_DATA_HOME", data_home.c_str(), 1);
        start(1);
    }
    void TearDown() override {
        fs::current_path(old_dir);
        fs::remove_all(root);
    }
    // A fresh program start with the current directory taking new files or not.
    void start(int32_t writable) {
        HeadlessConfig config;
        config.current_dir_writable = writable;
        headless_reset(config);
        bankroll_reset();
        accounts = AccountTable{};
    }
};

TEST_F(Bankroll, ChecksumOfKnownTables) {
    accounts = wrapping_table();
    EXPECT_EQ(static_cast<uint32_t>(bankroll_checksum()), WRAPPING_CHECKSUM);
    accounts = default_table();
    EXPECT_EQ(static_cast<uint32_t>(bankroll_checksum()), DEFAULT_CHECKSUM);
}

TEST_F(Bankroll, SaveWritesTheExactHundredBytes) {
    load_bankroll(0);
    accounts = wrapping_table();
    save_bankroll();
    EXPECT_EQ(read_all("slots.dat"), file_bytes(wrapping_table(), WRAPPING_CHECKSUM));
    EXPECT_EQ(strays("."), std::vector<std::string>{});
}

TEST_F(Bankroll, ValidFileLoadsAllSixEntries) {
    write_all("slots.dat", file_bytes(wrapping_table(), WRAPPING_CHECKSUM));
    load_bankroll(0);
    EXPECT_TRUE(same_accounts(accounts, wrapping_table()));
    EXPECT_STREQ(bankroll_path(), "slots.dat");
    EXPECT_EQ(strays("."), std::vector<std::string>{});
}

TEST_F(Bankroll, DamagedFilesGiveDefaults) {
    Bytes valid = file_bytes(wrapping_table(), WRAPPING_CHECKSUM);
    struct Case {
        const char* what;
        Bytes bytes;
    };
    std::vector<Case> cases;
    // Cut anywhere before the end of the checksum: empty, inside the first entry, at each
    // array boundary, inside the checksum.
    for (size_t cut : {0, 1, 23, 24, 48, 72, 95, 96, 97, 99})
        cases.push_back({"cut", Bytes(valid.begin(), valid.begin() + cut)});
    // One value changed: an unused entry, a byte of the checksum, a high byte.
    for (size_t at : {28, 52, 98, 3}) {
        Bytes changed = valid;
        changed[at] ^= 0x01;
        cases.push_back({"changed", changed});
    }
    for (size_t i = 0; i < cases.size(); i++) {
        SCOPED_TRACE(std::string(cases[i].what) + " case " + std::to_string(i) + ", size " +
                     std::to_string(cases[i].bytes.size()));
        start(1);
        write_all("slots.dat", cases[i].bytes);
        ::testing::internal::CaptureStderr();
        load_bankroll(0);
        std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(same_accounts(accounts, default_table()));
        // The damaged file is kept beside, replacing the one an earlier case left, and the
        // player is told once; the save then writes the fresh start.
        EXPECT_EQ(read_all("slots.dat.damaged"), cases[i].bytes);
        EXPECT_FALSE(fs::exists("slots.dat"));
        EXPECT_NE(said.find("slots.dat.damaged"), std::string::npos) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        ::testing::internal::CaptureStderr();
        save_bankroll();
        save_bankroll();
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(read_all("slots.dat"), file_bytes(default_table(), DEFAULT_CHECKSUM));
        EXPECT_EQ(read_all("slots.dat.damaged"), cases[i].bytes);
    }
}

TEST_F(Bankroll, LongerFileLoadsAndIsRewrittenAtHundredBytes) {
    Bytes longer = file_bytes(wrapping_table(), WRAPPING_CHECKSUM);
    longer.insert(longer.end(), 37, 0xEE);
    write_all("slots.dat", longer);
    load_bankroll(0);
    EXPECT_TRUE(same_accounts(accounts, wrapping_table()));
    save_bankroll();
    EXPECT_EQ(read_all("slots.dat"), file_bytes(wrapping_table(), WRAPPING_CHECKSUM));
}

TEST_F(Bankroll, MissingFileInWritableDirectoryStaysHere) {
    load_bankroll(0);
    EXPECT_TRUE(same_accounts(accounts, default_table()));
    EXPECT_STREQ(bankroll_path(), "slots.dat");
    EXPECT_FALSE(fs::exists(fallback));
    save_bankroll();
    EXPECT_EQ(read_all("slots.dat"), file_bytes(default_table(), DEFAULT_CHECKSUM));
}

TEST_F(Bankroll, FallbackCreatedWithNoteThenReadBackNextStart) {
    start(0);
    load_bankroll(0);
    EXPECT_TRUE(same_accounts(accounts, default_table()));
    EXPECT_EQ(fs::path(bankroll_path()), fallback / "slots.dat");
    Bytes note = read_all(fallback / "about.txt");
    EXPECT_EQ(std::string(note.begin(), note.end()), note_text);
    EXPECT_FALSE(fs::exists(fallback / "slots.dat"));

    accounts.bankroll[0] = 73;
    accounts.games[0] = 9;
    AccountTable played = accounts;
    save_bankroll();
    EXPECT_FALSE(fs::exists("slots.dat"));

    // Next start from the same place: the file is read from the fallback, and the note,
    // removed meanwhile, is not written again because the directory already exists.
    fs::remove(fallback / "about.txt");
    start(0);
    load_bankroll(0);
    EXPECT_TRUE(same_accounts(accounts, played));
    EXPECT_EQ(fs::path(bankroll_path()), fallback / "slots.dat");
    EXPECT_FALSE(fs::exists(fallback / "about.txt"));
}

TEST_F(Bankroll, FallbackWithoutFileGivesDefaultsAndNoNote) {
    fs::create_directories(fallback);
    start(0);
    load_bankroll(0);
    EXPECT_TRUE(same_accounts(accounts, default_table()));
    EXPECT_EQ(fs::path(bankroll_path()), fallback / "slots.dat");
    EXPECT_FALSE(fs::exists(fallback / "about.txt"));
    save_bankroll();
    EXPECT_EQ(read_all(fallback / "slots.dat"), file_bytes(default_table(), DEFAULT_CHECKSUM));
}

TEST_F(Bankroll, FileHereWinsOverFallback) {
    fs::create_directories(fallback);
    write_all(fallback / "slots.dat", file_bytes(default_table(), DEFAULT_CHECKSUM));
    write_all("slots.dat", file_bytes(wrapping_table(), WRAPPING_CHECKSUM));
    start(0);
    load_bankroll(0);
    EXPECT_TRUE(same_accounts(accounts, wrapping_table()));
    EXPECT_STREQ(bankroll_path(), "slots.dat");
}

// Whatever lies at a fixed name beside the file (a name an earlier version of the save used,
// or any other) neither blocks the save nor is followed or changed by it.
TEST_F(Bankroll, NothingAtAFixedNameBlocksOrMisleadsTheSave) {
    fs::path outside = root / "outside.txt";
    struct Case {
        const char* what;
        std::function<void()> plant;
    };
    const Case cases[] = {
        {"a directory", [] { fs::create_directory("slots.dat.tmp"); }},
        {"a dangling link", [] { fs::create_symlink("/nonexistent/x", "slots.dat.tmp"); }},
        {"a link to a file elsewhere",
         [&] {
             write_all(outside, Bytes{'k', 'e', 'e', 'p'});
             fs::create_symlink(outside, "slots.dat.tmp");
         }},
        {"a link named like a temporary file",
         [&] {
             write_all(outside, Bytes{'k', 'e', 'e', 'p'});
             fs::create_symlink(outside, "slots.dat.new-AAAAAA");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::current_path(root);
        fs::remove_all(root / "game");
        fs::remove(outside);
        fs::create_directory(root / "game");
        fs::current_path(root / "game");
        c.plant();
        std::vector<std::string> planted = strays(".");
        start(1);
        load_bankroll(0);
        accounts = wrapping_table();
        save_bankroll();
        EXPECT_EQ(read_all("slots.dat"), file_bytes(wrapping_table(), WRAPPING_CHECKSUM));
        EXPECT_EQ(strays("."), planted);
        if (fs::exists(outside)) {
            EXPECT_EQ(read_all(outside), (Bytes{'k', 'e', 'e', 'p'}));
        }
        bankroll_report_unsaved(0);
        EXPECT_TRUE(headless_message_boxes().empty());
    }
}

// A killed save leaves its temporary file; the next save that succeeds removes it, but only
// plain files named exactly as the save names them.
TEST_F(Bankroll, LeftoversOfKilledSavesAreRemoved) {
    write_all("slots.dat.new-x1Y2z3", Bytes(57, 0xAB));
    write_all("slots.dat.new-short", Bytes(3, 1));
    write_all("other.new-x1Y2z3", Bytes(3, 1));
    load_bankroll(0);
    save_bankroll();
    EXPECT_EQ(read_all("slots.dat"), file_bytes(default_table(), DEFAULT_CHECKSUM));
    std::vector<std::string> left = strays(".");
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"other.new-x1Y2z3", "slots.dat.new-short"}));
}

// The tests run as any user, so the place is made unwritable with an obstacle rather than
// modes: a directory where the file itself would go. Saves after each spin fail quietly; the
// player is told once, at shutdown, and only when the last save failed.
TEST_F(Bankroll, UnwritablePlaceIsToldOnceAtShutdown) {
    Bytes old = file_bytes(wrapping_table(), WRAPPING_CHECKSUM);
    write_all("slots.dat", old);
    load_bankroll(0);
    accounts.bankroll[0] = 1;
    fs::remove("slots.dat");
    fs::create_directories("slots.dat/inside");
    for (int spin = 0; spin < 3; spin++) save_bankroll();
    EXPECT_TRUE(headless_message_boxes().empty());
    EXPECT_TRUE(fs::is_directory("slots.dat"));
    EXPECT_EQ(strays("."), std::vector<std::string>{});
    bankroll_report_unsaved(0);
    bankroll_report_unsaved(0);
    ASSERT_EQ(headless_message_boxes().size(), 1u);
    EXPECT_EQ(headless_message_boxes()[0].caption, "ORVANIA");
    EXPECT_NE(headless_message_boxes()[0].text.find("slots.dat"), std::string::npos);

    // A later save that works leaves nothing to tell.
    start(1);
    load_bankroll(0);
    save_bankroll();
    fs::remove_all("slots.dat");
    save_bankroll();
    save_bankroll();
    bankroll_report_unsaved(0);
    EXPECT_TRUE(headless_message_boxes().empty());
}

TEST_F(Bankroll, SaveBeforeLoadNeverOverwritesTheFile) {
    // A start-up that failed before the bankroll was read must not replace it at shutdown,
    // and there is nothing to tell.
    Bytes old = file_bytes(wrapping_table(), WRAPPING_CHECKSUM);
    write_all("slots.dat", old);
    save_bankroll();
    EXPECT_EQ(read_all("slots.dat"), old);
    ASSERT_EQ(bankroll_claim(0), 1);
    save_bankroll();
    bankroll_report_unsaved(0);
    EXPECT_EQ(read_all("slots.dat"), old);
    EXPECT_TRUE(headless_message_boxes().empty());
}

// The first game, in a child process: it claims the place in the current directory and holds
// it until it is killed. 'y' when it got the place, 'n' when not.
char start_first_game(pid_t* child) {
    int from_child[2];
    if (pipe(from_child) != 0) return 0;
    *child = fork();
    if (*child == 0) {
        HeadlessConfig config;
        config.current_dir_writable = 1;
        headless_reset(config);
        bankroll_reset();
        char answer = bankroll_claim(0) ? 'y' : 'n';
        if (write(from_child[1], &answer, 1) != 1) _exit(2);
        for (;;) pause();
    }
    char answer = 0;
    if (*child < 0 || read(from_child[0], &answer, 1) != 1) answer = 0;
    close(from_child[0]);
    close(from_child[1]);
    return answer;
}

void stop_first_game(pid_t child) {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

// One game per bankroll: while a game holds the place's lock, another process that claims it
// is refused and neither reads nor writes the file; the lock goes when its holder dies.
TEST_F(Bankroll, SecondGameOnTheSameBankrollIsRefused) {
    Bytes stored = file_bytes(wrapping_table(), WRAPPING_CHECKSUM);
    write_all("slots.dat", stored);
    pid_t child = 0;
    ASSERT_EQ(start_first_game(&child), 'y');

    start(1);
    EXPECT_EQ(bankroll_claim(0), 0);
    EXPECT_EQ(bankroll_claim(0), 0);  // the same answer again
    load_bankroll(0);
    EXPECT_TRUE(same_accounts(accounts, default_table()));
    save_bankroll();
    bankroll_report_unsaved(0);
    EXPECT_EQ(read_all("slots.dat"), stored);
    EXPECT_TRUE(headless_message_boxes().empty());

    // The holder is killed: its lock goes with it.
    stop_first_game(child);
    start(1);
    EXPECT_EQ(bankroll_claim(0), 1);
    load_bankroll(0);
    EXPECT_TRUE(same_accounts(accounts, wrapping_table()));
    // Held in this process now: a second lock of the same file is refused until the reset.
    PlatLock lock = 0;
    EXPECT_EQ(plat_file_lock("slots.dat.lock", &lock), PLAT_LOCK_HELD);
    bankroll_reset();
    EXPECT_EQ(plat_file_lock("slots.dat.lock", &lock), PLAT_LOCK_TAKEN);
    plat_file_unlock(lock);
}

// Something planted at the lock file's name, which no plain file can be opened at, still
// leaves one game per bankroll, and is itself left alone.
TEST_F(Bankroll, PlantedLockFileStillKeepsOneGamePerBankroll) {
    Bytes stored = file_bytes(wrapping_table(), WRAPPING_CHECKSUM);
    fs::path outside = root / "outside.txt";
    struct Case {
        const char* what;
        std::function<void()> plant;
    };
    const Case cases[] = {
        {"a directory", [] { fs::create_directory("slots.dat.lock"); }},
        {"a named pipe", [] { ASSERT_EQ(mkfifo("slots.dat.lock", 0600), 0); }},
        {"a dangling link", [] { fs::create_symlink("/nonexistent/x", "slots.dat.lock"); }},
        {"a link to a file elsewhere",
         [&] {
             write_all(outside, Bytes{'k', 'e', 'e', 'p'});
             fs::create_symlink(outside, "slots.dat.lock");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::current_path(root);
        fs::remove_all(root / "game");
        fs::create_directory(root / "game");
        fs::current_path(root / "game");
        c.plant();
        write_all("slots.dat", stored);
        pid_t child = 0;
        ASSERT_EQ(start_first_game(&child), 'y');
        start(1);
        EXPECT_EQ(bankroll_claim(0), 0);
        load_bankroll(0);
        accounts.bankroll[0] = 1;
        save_bankroll();
        EXPECT_EQ(read_all("slots.dat"), stored);
        stop_first_game(child);
        // The holder gone, the place is free again.
        start(1);
        EXPECT_EQ(bankroll_claim(0), 1);
        EXPECT_TRUE(fs::is_symlink("slots.dat.lock") || fs::is_directory("slots.dat.lock") ||
                    fs::is_fifo("slots.dat.lock"));
        if (fs::exists(outside)) {
            EXPECT_EQ(read_all(outside), (Bytes{'k', 'e', 'e', 'p'}));
        }
        bankroll_reset();
    }
}

// The fallback place is locked too, and its note written by the game that holds it.
TEST_F(Bankroll, FallbackPlaceIsLockedBesideItsFile) {
    start(0);
    ASSERT_EQ(bankroll_claim(0), 1);
    EXPECT_TRUE(fs::exists(fallback / "slots.dat.lock"));
    EXPECT_TRUE(fs::exists(fallback / "about.txt"));
    PlatLock lock = 0;
    EXPECT_EQ(plat_file_lock((fallback / "slots.dat.lock").c_str(), &lock), PLAT_LOCK_HELD);
    EXPECT_FALSE(fs::exists("slots.dat.lock"));
}

}  // namespace
