// The lobby link between real processes: the game with the SDL backend (dummy drivers, or an
// X server for key presses) and the stand-in lobby program, talking through their endpoints.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/game/fixture.h"
#include "tests/support/process.h"

namespace {

using Clock = std::chrono::steady_clock;

// A close shows the farewell picture for 180 ticks of the real clock first.
// A termination request skips the farewell: the close takes well under this.
constexpr double SIGNAL_CLOSE_SECONDS = 1.0;

std::vector<std::string> lines_of(const std::string& path) {
    std::vector<std::string> lines;
    std::istringstream in(read_text(path));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The "recv" lines the lobby printed, in order.
std::vector<std::string> received(const Process& lobby) {
    std::vector<std::string> got;
    for (const std::string& line : lines_of(lobby.output))
        if (line.rfind("recv ", 0) == 0) got.push_back(line);
    return got;
}

bool wait_for_text(const Process& p, const std::string& text, double seconds);

// What the lobby received up to the game's closing notice. A game asked to end posts its last
// messages without waiting for them, so the lobby may write them down after the game is gone.
std::vector<std::string> received_through_close(const Process& lobby) {
    wait_for_text(lobby, "recv 99 ", 5.0);
    return received(lobby);
}

bool wait_for_text(const Process& p, const std::string& text, double seconds) {
    auto until = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < until) {
        if (read_text(p.output).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

void stop(Process& p) {
    if (p.stdin_fd >= 0) close(p.stdin_fd);
    p.stdin_fd = -1;
    if (p.pid <= 0) return;
    kill(p.pid, SIGTERM);
    wait_exit(p, 2.0);
}

class ProcessLobby : public ::testing::Test {
protected:
    std::unique_ptr<ScratchDir> dir;
    std::vector<std::string> env;
    Process lobby, second_lobby, game, xserver;

    void SetUp() override {
        dir = std::make_unique<ScratchDir>();
        write_data_set();
        std::string runtime = dir->path() + "/runtime";
        mkdir(runtime.c_str(), 0700);
        // Endpoints of this test only, so that tests running side by side never meet.
        env = {"XDG_RUNTIME_DIR=" + runtime, "XDG_DATA_HOME=" + dir->path() + "/data-home",
               "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};
    }
    void TearDown() override {
        stop(game);
        stop(lobby);
        stop(second_lobby);
        stop(xserver);
        dir.reset();
    }
    void start_lobby(const std::vector<std::string>& options, Process* which = nullptr,
                     const std::string& name = "lobby") {
        Process& p = which ? *which : lobby;
        std::vector<std::string> argv = {VANTOREL_LOBBY_PATH};
        argv.insert(argv.end(), options.begin(), options.end());
        p = spawn(argv, env, dir->path() + "/" + name + ".out", true);
        ASSERT_TRUE(wait_for_text(p, "ready", 5.0)) << read_text(p.output);
    }
    void start_game(const std::vector<std::string>& extra_env = {}) {
        std::vector<std::string> game_env = env;
        game_env.insert(game_env.end(), extra_env.begin(), extra_env.end());
        game = spawn({VANTOREL_GAME_PATH}, game_env, dir->path() + "/game.out", false);
        ASSERT_GT(game.pid, 0);
    }
    // Asks the game to close as the system does, and waits for it (seconds it took, or -1).
    double close_game() {
        auto start = Clock::now();
        kill(game.pid, SIGTERM);
        int code = wait_exit(game, 20.0);
        EXPECT_EQ(code, 0) << read_text(game.output);
        if (code != 0) return -1;
        return std::chrono::duration<double>(Clock::now() - start).count();
    }
};

TEST_F(ProcessLobby, StartNoticeThenSettingsAndClosingNotice) {
    start_lobby({});
    start_game();
    ASSERT_TRUE(wait_for_text(lobby, "recv 88 ", 10.0)) << read_text(game.output);
    double seconds = close_game();
    EXPECT_GE(seconds, 0.0);
    EXPECT_LT(seconds, SIGNAL_CLOSE_SECONDS);
    std::printf("close with an answering lobby: %.2f s\n", seconds);
    std::vector<std::string> got = received_through_close(lobby);
    ASSERT_EQ(got.size(), 3u) << read_text(lobby.output);
    EXPECT_NE(got[0], "recv 88 0");
    EXPECT_EQ(got[1], "recv 3 0");
    EXPECT_EQ(got[2], "recv 99 0");
}

TEST_F(ProcessLobby, LobbyHandleRedirectsLaterMessages) {
    start_lobby({});
    start_game();
    ASSERT_TRUE(wait_for_text(lobby, "recv 88 ", 10.0)) << read_text(game.output);
    // A second lobby window tells the game its handle; the settings and the closing notice
    // then go to it, not to the window found at start.
    start_lobby({}, &second_lobby, "second");
    const char command[] = "send99\n";
    ASSERT_EQ(write(second_lobby.stdin_fd, command, sizeof command - 1),
              static_cast<ssize_t>(sizeof command - 1));
    ASSERT_TRUE(wait_for_text(second_lobby, "sent 99 ok", 5.0)) << read_text(second_lobby.output);
    EXPECT_GE(close_game(), 0);
    EXPECT_EQ(received(lobby).size(), 1u) << read_text(lobby.output);
    EXPECT_EQ(received_through_close(second_lobby),
              (std::vector<std::string>{"recv 3 0", "recv 99 0"}));
}

TEST_F(ProcessLobby, WithoutLobbyStartsAndClosesNormally) {
    start_game();
    // Running: the title is up and the bankroll was read (its place is chosen at start).
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    ASSERT_EQ(waitpid(game.pid, nullptr, WNOHANG), 0) << read_text(game.output);
    double seconds = close_game();
    EXPECT_GE(seconds, 0.0);
    EXPECT_LT(seconds, SIGNAL_CLOSE_SECONDS);
    std::printf("close without a lobby: %.2f s\n", seconds);
    // The shutdown saved the bankroll.
    std::ifstream saved("slots.dat", std::ios::binary | std::ios::ate);
    EXPECT_EQ(static_cast<int>(saved.tellg()), 100);
}

TEST_F(ProcessLobby, HungLobbyDoesNotHoldTheGame) {
    start_lobby({"--hang"});
    start_game();
    ASSERT_TRUE(wait_for_text(lobby, "recv 88 ", 10.0)) << read_text(game.output);
    // A game asked to end waits for no answer: the settings and closing messages are posted,
    // where a send would wait its timeout (250 ms) twice.
    double seconds = close_game();
    EXPECT_LT(seconds, 0.4);
    std::printf("close with a hung lobby: %.2f s\n", seconds);
    std::vector<std::string> got = received_through_close(lobby);
    ASSERT_EQ(got.size(), 3u) << read_text(lobby.output);
    EXPECT_EQ(got[1], "recv 3 0");
    EXPECT_EQ(got[2], "recv 99 0");
}

// A tool run to its end: its output, or "" when it failed.
std::string run_tool(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                     const std::string& output) {
    Process p = spawn(argv, env, output, false);
    if (p.pid <= 0 || wait_exit(p, 10.0) != 0) return "";
    return read_text(output);
}

// The quit command needs a key press, which only a real window system delivers: the game runs
// on a private X server and gets its keys from xdotool.
TEST_F(ProcessLobby, EscAfterMusicOffSendsQuitSettingsClosingInOrder) {
    if (!installed("/usr/bin/Xvfb") || !installed("/usr/bin/xdotool"))
        GTEST_SKIP() << "needs Xvfb and xdotool";
    xserver = spawn({"/usr/bin/Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten",
                     "tcp"},
                    {}, dir->path() + "/xvfb.out", false);
    // The server writes its display number on a line of its own once it takes connections;
    // its complaints about numbers already taken by other servers share the file.
    std::string number;
    for (auto until = Clock::now() + std::chrono::seconds(10);
         number.empty() && Clock::now() < until;) {
        for (const std::string& line : lines_of(xserver.output)) {
            if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos)
                number = line;
        }
        if (number.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_FALSE(number.empty()) << read_text(xserver.output);
    env.push_back("DISPLAY=:" + number);

    start_lobby({});
    start_game({"SDL_VIDEODRIVER=x11"});
    ASSERT_TRUE(wait_for_text(lobby, "recv 88 ", 10.0)) << read_text(game.output);
    std::string found =
        run_tool({"/usr/bin/xdotool", "search", "--sync", "--pid", std::to_string(game.pid)}, env,
                 dir->path() + "/search.out");
    std::string window = found.substr(0, found.find('\n'));
    ASSERT_FALSE(window.empty());
    std::string tool_out = dir->path() + "/xdotool.out";
    // Without a window manager the focus may never report back: no --sync.
    run_tool({"/usr/bin/xdotool", "windowfocus", window}, env, tool_out);
    // Leave the title, music off, quit; a pause after each so they arrive as separate presses.
    for (const char* key : {"x", "m", "Escape"}) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        run_tool({"/usr/bin/xdotool", "key", key}, env, tool_out);
    }
    EXPECT_EQ(wait_exit(game, 20.0), 0) << read_text(game.output);
    std::vector<std::string> got = received_through_close(lobby);
    EXPECT_EQ(got.size(), 4u) << read_text(lobby.output);
    if (got.size() == 4) {
        EXPECT_NE(got[0], "recv 88 0");
        EXPECT_EQ(got[1], "recv 77 0");
        EXPECT_EQ(got[2], "recv 1 0");
        EXPECT_EQ(got[3], "recv 99 0");
    }
}

}  // namespace
