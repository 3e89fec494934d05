// A game that runs in installed, shared data keeps its bankroll in the user's data directory
// and never reads or writes one in the data directory, even where it could.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/headless.h"
#include "play/machine.h"
#include "present/bankroll.h"
#include "shell/window.h"

namespace fs = std::filesystem;

namespace {

std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A writable data directory as the current one, with a valid bankroll of 4321 in it (made by
// an ordinary run), and a user data directory that does not exist yet.
class SharedData : public ::testing::Test {
protected:
    fs::path old_dir, root, data_home;
    std::string data_dir_file;

    void SetUp() override {
        old_dir = fs::current_path();
        char name[] = "/tmp/shared-data-test-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        root = name;
        fs::create_directory(root / "data");
        fs::current_path(root / "data");
        data_home = root / "home" / "data";
        setenv("XDG_DATA_HOME", data_home.c_str(), 1);

        start(0);
        load_bankroll(shell.shared_data);
        accounts.bankroll[0] = 4321;
        save_bankroll();
        data_dir_file = read_all("slots.dat");
        ASSERT_EQ(data_dir_file.size(), 100u);
    }
    void TearDown() override {
        fs::current_path(old_dir);
        fs::remove_all(root);
    }
    // A fresh program start; shared as main sets it for installed data.
    void start(int32_t shared) {
        HeadlessConfig config;
        config.current_dir_writable = 1;
        headless_reset(config);
        bankroll_reset();
        accounts = AccountTable{};
        shell = ShellState{};
        shell.shared_data = shared;
    }
};

TEST_F(SharedData, BankrollLivesInUserDataDirectory) {
    start(1);
    load_bankroll(shell.shared_data);
    fs::path user_file = data_home / "marzelcd" / "slots.dat";
    EXPECT_EQ(fs::path(bankroll_path()), user_file);
    // The data directory's file is not this player's: a fresh bankroll.
    EXPECT_EQ(accounts.bankroll[0], 100);
    EXPECT_TRUE(fs::exists(data_home / "marzelcd" / "about.txt"));

    accounts.bankroll[0] = 77;
    save_bankroll();
    EXPECT_EQ(read_all("slots.dat"), data_dir_file);
    EXPECT_FALSE(fs::exists("slots.dat.tmp"));
    ASSERT_TRUE(fs::exists(user_file));

    // The next start reads it back from there.
    start(1);
    load_bankroll(shell.shared_data);
    EXPECT_EQ(accounts.bankroll[0], 77);
}

TEST_F(SharedData, NoUserDataDirectorySavesNothing) {
    unsetenv("XDG_DATA_HOME");
    unsetenv("HOME");
    start(1);
    load_bankroll(shell.shared_data);
    EXPECT_EQ(accounts.bankroll[0], 100);
    accounts.bankroll[0] = 5;
    save_bankroll();
    EXPECT_EQ(read_all("slots.dat"), data_dir_file);
    EXPECT_FALSE(fs::exists("slots.dat.tmp"));
    EXPECT_FALSE(fs::exists(data_home));
}

}  // namespace
