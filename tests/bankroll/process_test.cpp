// The real game (SDL backend) as a process: one game per bankroll, installed data started from
// its own directory, a save that cannot be written, and a held key on a private X server.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/endpoint.h"
#include "platform/platform.h"
#include "tests/game/fixture.h"
#include "tests/support/process.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// The game under test: the build's, or another binary named in VANTOREL_TEST_GAME (to run
// these cases against an older build).
std::string game_path() {
    const char* other = getenv("VANTOREL_TEST_GAME");
    return other != nullptr && other[0] != '\0' ? other : VANTOREL_GAME_PATH;
}

int32_t get32le(const std::string& b, size_t at) {
    return static_cast<int32_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 |
                                static_cast<uint8_t>(b[at + 2]) << 16 |
                                static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24);
}

// The games played, from a saved bankroll; -1 when there is none.
int32_t games_saved(const fs::path& file) {
    std::string bytes = read_text(file);
    return bytes.size() == 100 ? get32le(bytes, 24) : -1;
}

// Still running; the process is left for wait_exit to collect.
bool running(const Process& p) {
    siginfo_t info = {};
    return p.pid > 0 &&
           waitid(P_PID, static_cast<id_t>(p.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == 0;
}

template <typename Condition>
bool wait_for(Condition condition, double seconds) {
    auto until = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < until) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class GameProcess : public ::testing::Test {
protected:
    std::unique_ptr<ScratchDir> dir;
    std::vector<std::string> env;
    fs::path runtime;
    std::deque<Process> started;  // every game started, ended at the latest by TearDown
    Process xserver;

    void SetUp() override {
        dir = std::make_unique<ScratchDir>();
        write_data_set();
        runtime = dir->path() + "/runtime";
        mkdir(runtime.c_str(), 0700);
        // Endpoints of this test only, so that tests running side by side never meet.
        env = {"XDG_RUNTIME_DIR=" + runtime.string(), "XDG_DATA_HOME=" + dir->path() + "/data-home",
               "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};
    }
    void TearDown() override {
        for (Process& p : started) {
            if (p.pid > 0) kill(p.pid, SIGKILL);
            wait_exit(p, 2.0);
        }
        if (xserver.pid > 0) {
            kill(xserver.pid, SIGTERM);
            wait_exit(xserver, 2.0);
        }
        dir.reset();
    }
    fs::path out(const std::string& name) { return fs::path(dir->path()) / (name + ".out"); }
    Process& start_game(const std::string& name, const std::vector<std::string>& extra = {},
                        const std::string& program = "", const fs::path& where = ".") {
        std::vector<std::string> game_env = env;
        game_env.insert(game_env.end(), extra.begin(), extra.end());
        started.push_back(
            spawn({program.empty() ? game_path() : program}, game_env, out(name), false, where));
        EXPECT_GT(started.back().pid, 0);
        return started.back();
    }
    bool game_published() { return fs::is_symlink(runtime / "vantorel" / "n-MARZELGAME.Vantorel"); }
    // Closes the game as the system does and waits for it.
    int close_game(Process* p) {
        if (p->pid > 0) kill(p->pid, SIGTERM);
        return wait_exit(*p, 30.0);
    }
    // A private X server; its display goes into env. False when it does not start.
    bool start_x() {
        xserver = spawn({"/usr/bin/Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24",
                         "-nolisten", "tcp"},
                        {}, out("xvfb"));
        std::string number;
        wait_for(
            [&] {
                for (const std::string& line : lines_of(read_text(out("xvfb"))))
                    if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos)
                        number = line;
                return !number.empty();
            },
            10.0);
        if (number.empty()) return false;
        env.push_back("DISPLAY=:" + number);
        return true;
    }
    std::string tool(const std::vector<std::string>& argv) {
        Process p = spawn(argv, env, out("tool"));
        if (wait_exit(p, 10.0) != 0) return "";
        return read_text(out("tool"));
    }
    // Focuses the game's X window, for the keys xdotool sends.
    bool focus_game(const Process& game) {
        std::string found = tool({"/usr/bin/xdotool", "search", "--sync", "--onlyvisible", "--pid",
                                  std::to_string(game.pid)});
        std::string window = found.substr(0, found.find('\n'));
        if (window.empty()) return false;
        // Without a window manager the focus may never report back: no --sync.
        tool({"/usr/bin/xdotool", "windowfocus", window});
        // The title is drawn once the window is up; keys before it would find no machine.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        return true;
    }
    void key(const char* name) { tool({"/usr/bin/xdotool", "key", name}); }
};

// The second game's side, on the dummy drivers: a stand-in for the running game holds the lock
// and publishes the game's window. The second game brings it to the front with 88, says so in
// one line and ends at once, without touching the bankroll.
TEST_F(GameProcess, SecondGameBringsTheRunningOneForwardAndEnds) {
    PlatLock lock = 0;
    ASSERT_EQ(plat_file_lock("slots.dat.lock", &lock), PLAT_LOCK_TAKEN);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    PlatWindow running_game = endpoint_process_handle(7);
    ASSERT_EQ(endpoint_publish(running_game, "MARZELGAME", "Vantorel"), 1);
    std::ofstream("slots.dat", std::ios::binary) << std::string(100, '\x07');

    Process& second = start_game("second");
    std::vector<std::string> got;
    auto start = Clock::now();
    while (running(second) && Clock::now() - start < std::chrono::seconds(10)) {
        if (endpoint_wait(20, -1) & 1) {
            endpoint_receive(
                [](PlatWindow, uint32_t message, uint32_t wparam, int32_t, int32_t sent) {
                    if (message == WM_USER && wparam == 88 && sent) {
                        // Remembered through a file: the handler is a plain function.
                        std::ofstream("got88.txt") << "88";
                    }
                    return 0;
                },
                1);
        }
    }
    EXPECT_EQ(wait_exit(second, 5.0), 0);
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_LT(seconds, 3.0);
    EXPECT_EQ(read_text("got88.txt"), "88");
    std::vector<std::string> said = lines_of(read_text(out("second")));
    ASSERT_EQ(said.size(), 1u) << read_text(out("second"));
    EXPECT_NE(said[0].find("slots.dat"), std::string::npos);
    EXPECT_EQ(read_text("slots.dat"), std::string(100, '\x07'));
    endpoint_withdraw(running_game);
    plat_file_unlock(lock);
}

// An installed game started with its own data directory as the current one keeps its bankroll
// in the user's data directory and writes nothing in the data directory.
TEST_F(GameProcess, InstalledDataIsNotWrittenWhenItIsTheCurrentDirectory) {
    fs::path prefix = fs::path(dir->path()) / "prefix";
    fs::path data = prefix / "share/games/vantorel";
    fs::create_directories(prefix / "bin");
    fs::create_directories(data);
    fs::copy_file(game_path(), prefix / "bin/vantorel");
    for (const auto& entry : fs::directory_iterator(dir->path()))
        if (entry.is_regular_file() && entry.path().extension() != ".out")
            fs::copy_file(entry.path(), data / entry.path().filename());
    Process& game = start_game("installed", {}, (prefix / "bin/vantorel").string(), data);
    ASSERT_TRUE(wait_for([&] { return game_published(); }, 20.0)) << read_text(out("installed"));
    EXPECT_EQ(close_game(&game), 0) << read_text(out("installed"));
    std::vector<std::string> written;
    for (const auto& entry : fs::directory_iterator(data)) {
        std::string name = entry.path().filename().string();
        if (name.rfind("slots.dat", 0) == 0 || name == "about.txt") written.push_back(name);
    }
    EXPECT_EQ(written, std::vector<std::string>{});
    EXPECT_EQ(games_saved(fs::path(dir->path()) / "data-home/marzelcd/slots.dat"), 0);
}

// A bankroll that cannot be written: the player is told once, at the close.
TEST_F(GameProcess, UnwritableBankrollIsToldAtTheClose) {
    fs::create_directories("slots.dat/inside");
    Process& game = start_game("game");
    ASSERT_TRUE(wait_for([&] { return game_published(); }, 20.0)) << read_text(out("game"));
    EXPECT_EQ(close_game(&game), 0);
    // With the dummy video driver nobody could close a box: it goes to stderr.
    std::string said = read_text(out("game"));
    size_t first = said.find("could not be saved");
    ASSERT_NE(first, std::string::npos) << said;
    EXPECT_EQ(said.find("could not be saved", first + 1), std::string::npos) << said;
    EXPECT_TRUE(fs::is_directory("slots.dat/inside"));
}

// Two games on a private X server: the second ends at once and the first goes on with its
// bankroll, which never goes backwards.
TEST_F(GameProcess, TwoGamesOnOneBankrollOnARealDisplay) {
    if (!installed("/usr/bin/Xvfb") || !installed("/usr/bin/xdotool"))
        GTEST_SKIP() << "needs Xvfb and xdotool";
    ASSERT_TRUE(start_x()) << read_text(out("xvfb"));
    Process& first = start_game("first", {"SDL_VIDEODRIVER=x11"});
    ASSERT_TRUE(wait_for([&] { return game_published(); }, 20.0)) << read_text(out("first"));
    ASSERT_TRUE(focus_game(first));
    // Leave the title, play one three-coin spin: saved after it.
    key("x");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    key("3");
    ASSERT_TRUE(wait_for([] { return games_saved("slots.dat") == 1; }, 15.0));
    std::string saved = read_text("slots.dat");

    Process& second = start_game("second", {"SDL_VIDEODRIVER=x11"});
    EXPECT_EQ(wait_exit(second, 5.0), 0);
    EXPECT_EQ(lines_of(read_text(out("second"))).size(), 1u) << read_text(out("second"));
    EXPECT_EQ(tool({"/usr/bin/xdotool", "search", "--name", "Vantorel"}).size() > 0, true);
    EXPECT_TRUE(running(first));
    EXPECT_EQ(read_text("slots.dat"), saved);

    ASSERT_TRUE(focus_game(first));
    // The first spin was saved when its reels stopped; a win may still be counting up, and a
    // key then only cuts the count short. A key of no command does that first.
    key("x");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    key("3");
    EXPECT_TRUE(wait_for([] { return games_saved("slots.dat") == 2; }, 15.0));
    EXPECT_EQ(close_game(&first), 0);
    EXPECT_EQ(games_saved("slots.dat"), 2);
}

// Keys held down with the keyboard repeating at 40 a second after 150 ms: each hold is one
// press, however long, also for two keys held together; Esc then is answered at once.
TEST_F(GameProcess, HeldKeyIsOnePress) {
    if (!installed("/usr/bin/Xvfb") || !installed("/usr/bin/xdotool") ||
        !installed("/usr/bin/xset"))
        GTEST_SKIP() << "needs Xvfb, xdotool and xset";
    ASSERT_TRUE(start_x()) << read_text(out("xvfb"));
    tool({"/usr/bin/xset", "r", "rate", "150", "40"});
    Process& game = start_game("game", {"SDL_VIDEODRIVER=x11"});
    ASSERT_TRUE(wait_for([&] { return game_published(); }, 20.0)) << read_text(out("game"));
    ASSERT_TRUE(focus_game(game));
    key("x");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    struct Hold {
        std::vector<const char*> keys;  // held together
        double seconds;
        const char* then;       // pressed after the release, or null
        int32_t games, action;  // in the file afterwards
    };
    const Hold holds[] = {
        {{"1"}, 2.0, "Return", 1, 1},  // one coin in, then Enter spins it
        {{"3"}, 3.0, nullptr, 2, 4},
        {{"Return"}, 3.0, nullptr, 3, 5},
        {{"1", "2"}, 2.0, nullptr, 4, 7},  // a coin, then two coins instead: one spin
    };
    auto games = [] { return games_saved("slots.dat"); };
    for (const Hold& h : holds) {
        SCOPED_TRACE(h.keys[0]);
        for (const char* k : h.keys) tool({"/usr/bin/xdotool", "keydown", k});
        std::this_thread::sleep_for(std::chrono::duration<double>(h.seconds));
        for (const char* k : h.keys) tool({"/usr/bin/xdotool", "keyup", k});
        if (h.then) key(h.then);
        // Saved as the reels stop; a key then cuts a count-up short, so that the next hold's
        // press is not taken by it (a machine with no count-up takes it as a key without a
        // play action).
        ASSERT_TRUE(wait_for([&] { return games() >= h.games; }, 15.0));
        std::this_thread::sleep_for(std::chrono::seconds(1));
        key("shift");
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    // No spin follows once the keys are up.
    std::this_thread::sleep_for(std::chrono::seconds(6));
    std::string saved = read_text("slots.dat");
    ASSERT_EQ(saved.size(), 100u);
    EXPECT_EQ(get32le(saved, 24), 4);
    EXPECT_EQ(get32le(saved, 48), 7);
    auto esc = Clock::now();
    key("Escape");
    // The farewell picture shows for 180 ticks (9.9 s), then the game ends.
    EXPECT_EQ(wait_exit(game, 14.0), 0) << "Esc was not answered";
    double seconds = std::chrono::duration<double>(Clock::now() - esc).count();
    std::printf("held keys: exit %.1f s after Esc\n", seconds);
    EXPECT_EQ(games_saved("slots.dat"), 4);
}

}  // namespace

namespace {

// The checks that a saved file holds whole three-coin spins only: every coin bet is in action
// and every win in amount_won, from the fixture's start of 100.
void expect_whole_spins(const std::string& bytes, int32_t games) {
    ASSERT_EQ(bytes.size(), 100u);
    EXPECT_EQ(get32le(bytes, 24), games);
    EXPECT_EQ(get32le(bytes, 48), 3 * games);
    EXPECT_EQ(get32le(bytes, 0) + get32le(bytes, 48) - get32le(bytes, 72), 100);
}

}  // namespace

// A termination request is answered at once in every state, with a lobby that never answers:
// the spin under way is completed unseen and saved, and a box that is up closes.
TEST_F(GameProcess, TerminationEndsTheGameAtOnceInEveryState) {
    if (!installed("/usr/bin/Xvfb") || !installed("/usr/bin/xdotool") ||
        !installed("/usr/bin/xwininfo"))
        GTEST_SKIP() << "needs Xvfb, xdotool and xwininfo";
    ASSERT_TRUE(start_x()) << read_text(out("xvfb"));
    // The lobby: a window that is published and never reads what it is sent.
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    PlatWindow lobby = endpoint_process_handle(9);
    ASSERT_EQ(endpoint_publish(lobby, "ORVANIAL", "Marzel"), 1);
    // A game with no data anywhere near it shows its start-up failure box.
    fs::create_directories("empty");
    fs::copy_file(game_path(), "empty/vantorel");
    struct Case {
        const char* state;
        std::vector<const char*> keys;  // pressed in turn, 300 ms apart
        double then;                    // seconds before the request
        const char* where;
        int32_t games;  // the spins the file must hold afterwards; -1: no file
    };
    const Case cases[] = {
        {"title", {}, 0.2, ".", 0},
        {"machine idle", {"x"}, 0.2, ".", 0},
        {"spinning", {"x", "3"}, 1.0, ".", 1},
        {"farewell", {"x", "Escape"}, 0.5, ".", 0},
        {"start-up failure box", {}, 1.5, "empty", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        fs::remove("slots.dat");
        std::string program = c.games >= 0 ? "" : (fs::absolute("empty") / "vantorel").string();
        Process& game = start_game("game", {"SDL_VIDEODRIVER=x11"}, program, c.where);
        if (c.games >= 0) {
            ASSERT_TRUE(wait_for([&] { return game_published(); }, 20.0)) << read_text(out("game"));
            ASSERT_TRUE(focus_game(game));
        }
        for (const char* k : c.keys) {
            key(k);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        std::this_thread::sleep_for(std::chrono::duration<double>(c.then));
        ASSERT_TRUE(running(game)) << read_text(out("game"));
        // The start-up failure box is on the screen (a window of its own named by its caption).
        auto box_shown = [&] {
            return tool({"/usr/bin/xwininfo", "-root", "-children"}).find("\"POKER\"") !=
                   std::string::npos;
        };
        if (c.games < 0) {
            ASSERT_TRUE(box_shown());
        }
        auto asked = Clock::now();
        kill(game.pid, SIGTERM);
        int code = wait_exit(game, 5.0);
        double seconds = std::chrono::duration<double>(Clock::now() - asked).count();
        std::printf("%s: ended %.3f s after SIGTERM\n", c.state, seconds);
        EXPECT_EQ(code, 0) << read_text(out("game"));
        // Well under the half second that two waits on the lobby alone would take.
        EXPECT_LT(seconds, 0.4);
        if (c.games >= 0) {
            expect_whole_spins(read_text("slots.dat"), c.games);
        } else {
            EXPECT_NE(read_text(out("game")).find("slots.gxi"), std::string::npos)
                << read_text(out("game"));
            // The box went with the game.
            EXPECT_FALSE(box_shown());
        }
    }
    endpoint_withdraw(lobby);
}

// A bankroll that cannot be written (a directory in its place), one spin, then SIGTERM: the
// game does not wait for anybody to close a box, says why on stderr and ends within a second.
TEST_F(GameProcess, TerminationWithAnUnwritableBankrollShowsNoBox) {
    if (!installed("/usr/bin/Xvfb") || !installed("/usr/bin/xdotool"))
        GTEST_SKIP() << "needs Xvfb and xdotool";
    ASSERT_TRUE(start_x()) << read_text(out("xvfb"));
    fs::create_directories("slots.dat/inside");
    Process& game = start_game("game", {"SDL_VIDEODRIVER=x11"});
    ASSERT_TRUE(wait_for([&] { return game_published(); }, 20.0)) << read_text(out("game"));
    ASSERT_TRUE(focus_game(game));
    key("x");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    key("3");
    std::this_thread::sleep_for(std::chrono::seconds(1));
    auto asked = Clock::now();
    kill(game.pid, SIGTERM);
    int code = wait_exit(game, 5.0);
    double seconds = std::chrono::duration<double>(Clock::now() - asked).count();
    std::printf("unwritable bankroll: ended %.3f s after SIGTERM\n", seconds);
    EXPECT_EQ(code, 0);
    EXPECT_LT(seconds, 1.0);
    EXPECT_NE(read_text(out("game")).find("could not be saved"), std::string::npos)
        << read_text(out("game"));
}
