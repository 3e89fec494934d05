// The Windows file code on the kernel's real calls: reads and seeks, the atomic replacement,
// directories, the program and user data directories, writability and termination requests.
#include <gtest/gtest.h>

#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/files.h"
#include "platform/platform.h"

// The POSIX stand-ins that sources outside the platform layer are built with.
extern "C" int win32_rename_replace(const char* from, const char* to);
// The pattern is overwritten in place with the name that was made, so callers must pass a writable
// array, not a string literal.
extern "C" char* win32_mkdtemp(char* pattern);

namespace fs = std::filesystem;

namespace {

// Gives each test an empty directory of its own as the current directory, so tests can use bare
// relative names and count directory entries exactly.
class FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ =
            fs::temp_directory_path() /
            ("vantorel-files-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The name is built from the seed and the test's name, so another run can arrive at the
        // same one; whatever that run left would upset the entry counts.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        previous_ = fs::current_path();
        fs::current_path(dir_);
    }
    void TearDown() override {
        // A failed ASSERT returns from the test before its own close call, and an open handle can
        // keep Windows from deleting the file.
        files_close_all();
        // Windows does not remove a directory that is a process's current one, so the test must
        // step out of it first.
        fs::current_path(previous_);
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    static void write(const std::string& name, const std::string& bytes) {
        // Binary mode keeps line ends untranslated, and the temporary stream closes at the end of
        // the statement, so the file is complete before the code under test touches it.
        std::ofstream(name, std::ios::binary) << bytes;
    }
    static std::string read(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    fs::path dir_, previous_;
};

TEST_F(FilesTest, ReadsCountWhatArrivedAndSeeksStayInsideTheFile) {
    // Ten digits, CR, LF, 0x1A and the five characters of " tail" make 18 bytes; the offsets below
    // count on that.
    write("data.bin", std::string("0123456789\r\n\x1a tail", 18));
    PlatFile f = plat_file_open("data.bin");
    ASSERT_NE(f, 0u);
    EXPECT_EQ(files_open_count(), 1);
    char buffer[32] = {};
    uint32_t got = 0;
    ASSERT_EQ(plat_file_read(f, buffer, 4, &got), 1);
    EXPECT_EQ(got, 4u);
    // Origin 1 counts from the current position: 4 bytes were read, so 4 + 6 gives 10. Origin 0 is
    // the start of the file and 2 its end.
    EXPECT_EQ(std::string(buffer, 4), "0123");
    // Binary: CR LF and the old end-of-file byte arrive as they are; a short read counts.
    EXPECT_EQ(plat_file_seek(f, 6, 1), 10);
    // Asks for 32 bytes with 18 - 10 = 8 left: reaching the end is still a success, and only the
    // count tells how much of the buffer is valid.
    ASSERT_EQ(plat_file_read(f, buffer, sizeof buffer, &got), 1);
    EXPECT_EQ(got, 8u);
    EXPECT_EQ(std::string(buffer, 8), std::string("\r\n\x1a tail", 8));
    EXPECT_EQ(plat_file_seek(f, 0, 2), 18);
    EXPECT_EQ(plat_file_seek(f, -1, 0), -1);
    EXPECT_EQ(plat_file_seek(f, 0, 1), 18);  // the failed seek moved nothing
    // An origin other than 0, 1 or 2 is refused in the same way as a position before the start.
    EXPECT_EQ(plat_file_seek(f, 0, 7), -1);
    plat_file_close(f);
    EXPECT_EQ(files_open_count(), 0);
    EXPECT_EQ(plat_file_read(f, buffer, 1, &got), 0);
}

TEST_F(FilesTest, OnlyExistingPlainFilesOpen) {
    fs::create_directory("folder");
    EXPECT_EQ(plat_file_open("missing.bin"), 0u);
    EXPECT_EQ(plat_file_open("folder"), 0u);
    EXPECT_EQ(plat_file_open(""), 0u);
    EXPECT_EQ(plat_file_open("NUL"), 0u);  // a device
    EXPECT_EQ(files_open_count(), 0);
    EXPECT_EQ(plat_path_exists("folder"), 1);
    EXPECT_EQ(plat_path_exists("missing.bin"), 0);
}

TEST_F(FilesTest, ReplaceWritesAllOrNothingAndLeavesNoTemporaryFile) {
    write("slots.dat", "old contents");
    std::string bytes(100, '\0');
    // The pattern starts with a NUL and, modulo 256, holds LF at index 38 (266) and CR at 75
    // (525), so a write that stopped at a NUL or translated line ends would be noticed.
    for (size_t i = 0; i < bytes.size(); i++) bytes[i] = static_cast<char>(i * 7);
    ASSERT_EQ(plat_file_replace("slots.dat", bytes.data(), 100), 1);
    EXPECT_EQ(read("slots.dat"), bytes);
    // An absolute path must work as well, and one byte over a hundred shows that no tail of the
    // longer contents survives.
    ASSERT_EQ(plat_file_replace((dir_ / "slots.dat").string().c_str(), "x", 1), 1);
    EXPECT_EQ(read("slots.dat"), "x");
    // A directory in the way: the replacement fails and takes nothing with it.
    fs::create_directory("taken");
    EXPECT_EQ(plat_file_replace("taken", "y", 1), 0);
    EXPECT_TRUE(fs::is_directory("taken"));
    EXPECT_EQ(plat_file_replace("no-such-dir/slots.dat", "y", 1), 0);
    int entries = 0;
    for (const auto& entry : fs::directory_iterator(".")) {
        (void)entry;
        entries++;
    }
    EXPECT_EQ(entries, 2) << "only slots.dat and taken";
}

TEST_F(FilesTest, ReplaceSweepsOnlyItsOwnLeftovers) {
    write("slots.dat", "old");
    // Earlier replacements killed before their rename, and names that only look alike.
    const char* leftovers[] = {"slots.dat.new-a1b2c3", "slots.dat.new-zzzzzz"};
    // Each name misses the swept form, the target's name plus ".new-" and six lower-case letters
    // or digits, in one way: five characters, seven, other characters, another file's name,
    // another infix.
    const char* kept[] = {"slots.dat.new-a1b2c", "slots.dat.new-a1b2c3d", "slots.dat.new-A_B.C!",
                          "other.dat.new-a1b2c3", "slots.dat.old-a1b2c3"};
    for (const char* name : leftovers) write(name, "partial");
    for (const char* name : kept) write(name, "someone else's");
    // "folder" is six lower-case letters, so this name fits the swept form; only being a directory
    // spares it.
    fs::create_directory("slots.dat.new-folder");
    ASSERT_EQ(plat_file_replace("slots.dat", "new", 3), 1);
    EXPECT_EQ(read("slots.dat"), "new");
    for (const char* name : leftovers) EXPECT_FALSE(fs::exists(name)) << name;
    for (const char* name : kept) EXPECT_TRUE(fs::exists(name)) << name;
    EXPECT_TRUE(fs::is_directory("slots.dat.new-folder"));
    // The replacement's own temporary file is gone too: what was kept, the folder, slots.dat.
    int entries = 0;
    for (const auto& entry : fs::directory_iterator(".")) {
        (void)entry;
        entries++;
    }
    // Five kept files, the folder and slots.dat.
    EXPECT_EQ(entries, 7);
}

TEST_F(FilesTest, DirectoriesAreMadeOnceAndEntered) {
    EXPECT_EQ(plat_make_dir("marzelcd"), 1);
    EXPECT_EQ(plat_make_dir("marzelcd"), 0);
    // Only the last component is created; the missing parent "a" makes the call fail.
    EXPECT_EQ(plat_make_dir("a/b"), 0);
    EXPECT_EQ(plat_change_dir("marzelcd"), 1);
    EXPECT_EQ(fs::current_path(), dir_ / "marzelcd");
    EXPECT_EQ(plat_change_dir("missing"), 0);
    EXPECT_EQ(plat_current_dir_writable(), 1);
    // The write test leaves nothing behind.
    EXPECT_TRUE(fs::is_empty("."));
}

TEST_F(FilesTest, LocksAreExclusiveAndSameFileComparesIdentity) {
    PlatLock first = 0, second = 0;
    EXPECT_EQ(plat_file_lock("slots.dat.lock", &first), PLAT_LOCK_TAKEN);
    EXPECT_NE(first, 0u);
    // The lock excludes a second request even from the same process, and the refused request
    // leaves its handle at 0.
    EXPECT_EQ(plat_file_lock("slots.dat.lock", &second), PLAT_LOCK_HELD);
    EXPECT_EQ(second, 0u);
    plat_file_unlock(first);
    EXPECT_EQ(plat_file_lock("slots.dat.lock", &second), PLAT_LOCK_TAKEN);
    plat_file_unlock(second);
    // A directory is locked by its name, however it is spelt, and free again once released.
    fs::create_directory("dir.lock");
    ASSERT_EQ(plat_file_lock("dir.lock", &first), PLAT_LOCK_TAKEN);
    for (const char* other : {"dir.lock", "DIR.LOCK", ".\\dir.lock\\", "dir.lock/"}) {
        EXPECT_EQ(plat_file_lock(other, &second), PLAT_LOCK_HELD) << other;
    }
    EXPECT_EQ(plat_file_lock((dir_ / "dir.lock").string().c_str(), &second), PLAT_LOCK_HELD);
    plat_file_unlock(first);
    // Taking it under another spelling shows that the release freed the directory itself, not just
    // the name it was locked by.
    EXPECT_EQ(plat_file_lock("DIR.LOCK", &second), PLAT_LOCK_TAKEN);
    plat_file_unlock(second);

    EXPECT_EQ(plat_same_file(".", dir_.string().c_str()), 1);
    EXPECT_EQ(plat_same_file("slots.dat.lock", "dir.lock"), 0);
    EXPECT_EQ(plat_same_file("slots.dat.lock", "missing"), 0);
}

TEST_F(FilesTest, ProgramAndUserDataDirectories) {
    char out[1024];
    int32_t length = plat_program_dir(out, sizeof out);
    ASSERT_GT(length, 0);
    EXPECT_EQ(static_cast<size_t>(length), strlen(out));
    EXPECT_TRUE(fs::exists(fs::path(out) / "test_files_win32.exe")) << out;
    EXPECT_EQ(plat_program_dir(out, static_cast<size_t>(length)), 0);  // no room for the end

    ASSERT_NE(std::getenv("APPDATA"), nullptr);
    // Copied into a string because the _putenv_s below may invalidate the pointer getenv returned.
    const std::string appdata = std::getenv("APPDATA");
    length = plat_user_data_dir(out, sizeof out);
    EXPECT_EQ(std::string(out, static_cast<size_t>(length)), appdata);
    _putenv_s("APPDATA", (dir_.string() + "\\").c_str());
    length = plat_user_data_dir(out, sizeof out);
    EXPECT_EQ(std::string(out), dir_.string()) << "trailing separator dropped";
    // The environment belongs to the whole process and the next test reads APPDATA too. The checks
    // since the change are EXPECTs, so a failure there still reaches this line.
    _putenv_s("APPDATA", appdata.c_str());
}

// Installed folders are told by the system's programs folders, whatever the spelling.
TEST_F(FilesTest, ProgramsFoldersAreToldApart) {
    // Building a std::string from a null pointer is undefined, so an unset variable becomes empty
    // and is caught by the ASSERT below.
    std::string programs = std::getenv("ProgramFiles") ? std::getenv("ProgramFiles") : "";
    std::string local = std::getenv("LOCALAPPDATA") ? std::getenv("LOCALAPPDATA") : "";
    std::string appdata = std::getenv("APPDATA") ? std::getenv("APPDATA") : "";
    ASSERT_FALSE(programs.empty() || local.empty() || appdata.empty());
    std::string upper = programs;
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    std::string slashes = programs;
    for (char& c : slashes)
        if (c == '\\') c = '/';
    // The near misses matter most: "X" appended to the programs folder shares its prefix but is a
    // different folder, and under LOCALAPPDATA only the Programs subfolder counts.
    struct Case {
        std::string dir;
        int32_t installed;
    } cases[] = {
        {programs + "\\Vantorel", 1},
        {programs, 1},
        {upper + "\\VANTOREL\\", 1},
        {slashes + "/Vantorel", 1},
        {local + "\\Programs\\Vantorel", 1},
        {programs + "X\\Vantorel", 0},
        {local + "\\Vantorel", 0},
        {appdata + "\\marzelcd", 0},
        {dir_.string(), 0},
        {".", 0},
        {"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plat_in_programs_folder(c.dir.c_str()), c.installed) << c.dir;
}

TEST_F(FilesTest, PosixStandInsReplaceOnRenameAndMakeFreshDirectories) {
    write("slots.dat", "old");
    write("slots.dat.tmp", "new");
    // The C runtime's rename refuses an existing target; a save must replace it.
    ASSERT_EQ(win32_rename_replace("slots.dat.tmp", "slots.dat"), 0);
    EXPECT_EQ(read("slots.dat"), "new");
    EXPECT_FALSE(fs::exists("slots.dat.tmp"));
    // A missing source must fail without having removed the target first, which the next read
    // confirms.
    EXPECT_EQ(win32_rename_replace("missing", "slots.dat"), -1);
    EXPECT_EQ(read("slots.dat"), "new");

    char first[] = "scratch-XXXXXX";
    char second[] = "scratch-XXXXXX";
    ASSERT_NE(win32_mkdtemp(first), nullptr);
    ASSERT_NE(win32_mkdtemp(second), nullptr);
    EXPECT_NE(std::string(first), std::string(second));
    EXPECT_TRUE(fs::is_directory(first));
    EXPECT_TRUE(fs::is_directory(second));
    // Four X's instead of six: the pattern is refused.
    char bad[] = "scratch-XXXX";
    EXPECT_EQ(win32_mkdtemp(bad), nullptr);
}

TEST_F(FilesTest, TerminationRequestsAreNotedNotFatal) {
    // The request flag outlives a single test, so it is cleared before the first check and again
    // at the end.
    plat_clear_close_request();
    plat_catch_close_requests();
    EXPECT_EQ(plat_close_requested(), 0);
    // The handler must already be installed, since the default action of SIGTERM ends the process.
    // raise runs it before returning, so the flag can be checked at once.
    std::raise(SIGTERM);
    EXPECT_EQ(plat_close_requested(), 1);
    plat_clear_close_request();
    EXPECT_EQ(plat_close_requested(), 0);
}

}  // namespace
