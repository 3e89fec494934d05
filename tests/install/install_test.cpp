// The game installed with cmake --install into a temporary prefix: the tree it lays out, where
// the game finds its data and keeps its bankroll when started from elsewhere, one spin of the
// installed game on a private X server, and the command line.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "data_names.h"
#include "tests/support/private_x.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

typedef std::map<std::string, std::string> Env;

const auto& data_files = DATA_FILE_NAMES;

int64_t now_ms() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int32_t get32le(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; i--) v = v << 8 | static_cast<uint8_t>(bytes[at + size_t(i)]);
    return static_cast<int32_t>(v);
}

// A program found on PATH, or "" when there is none.
std::string find_program(const char* name) {
    const char* path = getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return "";
}

// Starts a program with the environment changed by env (an empty value removes a variable),
// in cwd; its output goes to out_fd (or /dev/null when -1). Extra file descriptor keep_fd, when
// given, stays open in the child.
pid_t spawn(const std::vector<std::string>& argv, const Env& env, const fs::path& cwd,
            int out_fd = -1, int keep_fd = -1) {
    std::vector<std::string> entries;
    for (char** e = environ; *e != nullptr; e++) {
        std::string entry = *e;
        if (env.count(entry.substr(0, entry.find('='))) == 0) entries.push_back(entry);
    }
    for (const auto& [name, value] : env) {
        if (!value.empty()) entries.push_back(name + "=" + value);
    }
    std::vector<char*> args, envp;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (std::string& e : entries) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = fork();
    if (pid != 0) return pid;
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, 0);
    dup2(out_fd >= 0 ? out_fd : null_fd, 1);
    if (out_fd < 0) dup2(null_fd, 2);
    if (keep_fd >= 0) fcntl(keep_fd, F_SETFD, 0);
    execve(args[0], args.data(), envp.data());
    _exit(127);
}

// The exit code, or -1 when the program had not ended in time (it is killed) or died by a
// signal.
int wait_exit(pid_t pid, int64_t timeout_ms) {
    int64_t deadline = now_ms() + timeout_ms;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (now_ms() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        usleep(20000);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs a program to its end; its standard output in *out when out is given.
int run(const std::vector<std::string>& argv, const Env& env, std::string* out = nullptr,
        int64_t timeout_ms = 60000) {
    int fds[2] = {-1, -1};
    if (out != nullptr && pipe(fds) != 0) return -1;
    pid_t pid = spawn(argv, env, "", out != nullptr ? fds[1] : -1);
    if (out != nullptr) {
        close(fds[1]);
        char buffer[4096];
        ssize_t n;
        while ((n = read(fds[0], buffer, sizeof buffer)) > 0) out->append(buffer, size_t(n));
        close(fds[0]);
    }
    return wait_exit(pid, timeout_ms);
}

// A started program that is killed if the test ends before it has been waited for.
struct Child {
    pid_t pid;
    ~Child() {
        if (pid > 0) wait_exit(pid, 0);
    }
    // Asks for the normal close and waits for the exit code.
    int close(int64_t timeout_ms) {
        kill(pid, SIGTERM);
        int code = wait_exit(pid, timeout_ms);
        pid = -1;
        return code;
    }
};

bool wait_for(const std::function<bool()>& condition, int64_t timeout_ms) {
    int64_t deadline = now_ms() + timeout_ms;
    while (!condition()) {
        if (now_ms() > deadline) return false;
        usleep(50000);
    }
    return true;
}

// Every bankroll file under a directory.
std::vector<fs::path> bankroll_files(const fs::path& dir) {
    std::vector<fs::path> found;
    if (!fs::exists(dir)) return found;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        // The bankroll and any temporary file of its save; the lock file beside it is not one.
        std::string name = entry.path().filename().string();
        if (name.rfind("slots.dat", 0) == 0 && name != "slots.dat.lock")
            found.push_back(entry.path());
    }
    return found;
}

// A temporary root holding the install prefix, the user's home and data directories, a
// runtime directory and an unrelated directory to start the game from.
class Installed : public ::testing::Test {
protected:
    fs::path root, prefix, home, data_home, runtime, elsewhere;

    void SetUp() override {
        char name[] = "/tmp/install-test-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        root = name;
        prefix = root / "prefix";
        home = root / "home";
        data_home = root / "home" / "data";
        runtime = root / "run";
        elsewhere = root / "elsewhere";
        for (const fs::path& d : {home, runtime, elsewhere}) fs::create_directories(d);
        fs::permissions(runtime, fs::perms::owner_all);
        ASSERT_EQ(run({VANTOREL_CMAKE, "--install", VANTOREL_BUILD_DIR, "--prefix",
                       prefix.string()},
                      {}),
                  0);
    }
    void TearDown() override { fs::remove_all(root); }

    fs::path installed_game() const { return prefix / "bin" / "vantorel"; }
    fs::path installed_data() const { return prefix / "share" / "games" / "vantorel"; }

    Env game_env(const Env& more) const {
        Env env = {{"HOME", home.string()},
                   {"XDG_DATA_HOME", data_home.string()},
                   {"XDG_RUNTIME_DIR", runtime.string()},
                   {"SDL_AUDIODRIVER", "dummy"}};
        for (const auto& [k, v] : more) env[k] = v;
        return env;
    }

    // The game publishes its window once its close signals are in place.
    bool game_window_published() const {
        fs::path dir = runtime / "vantorel";
        if (!fs::exists(dir)) return false;
        for (const auto& entry : fs::directory_iterator(dir)) {
            if (entry.path().filename().string().rfind("n-", 0) == 0) return true;
        }
        return false;
    }
};

// A PNG's width, height and colour type from its header; false when it is no PNG.
bool png_header(const std::string& png, uint32_t* width, uint32_t* height, int* colour_type) {
    if (png.size() < 33 || png.substr(0, 8) != "\x89PNG\r\n\x1a\n" || png.substr(12, 4) != "IHDR")
        return false;
    auto be32 = [&](size_t at) {
        return uint32_t(uint8_t(png[at])) << 24 | uint32_t(uint8_t(png[at + 1])) << 16 |
               uint32_t(uint8_t(png[at + 2])) << 8 | uint32_t(uint8_t(png[at + 3]));
    };
    *width = be32(16);
    *height = be32(20);
    *colour_type = png[25];
    return true;
}

const int icon_sizes[] = {16, 32, 48, 64, 128, 256};

std::string icon_path(int size) {
    return "share/icons/hicolor/" + std::to_string(size) + "x" + std::to_string(size) +
           "/apps/vantorel.png";
}

TEST_F(Installed, LaysOutTheUsualTree) {
    std::set<std::string> expected = {"bin/vantorel",
                                      "bin/pxtool",
                                      "bin/vantorel-par",
                                      "share/applications/vantorel.desktop",
                                      "share/metainfo/org.vantorel.vantorel.metainfo.xml",
                                      "share/icons/hicolor/scalable/apps/vantorel.svg",
                                      "share/man/man6/vantorel.6.gz",
                                      "share/man/man1/pxtool.1.gz",
                                      "share/man/man6/vantorel-par.6.gz",
                                      "share/doc/vantorel/copyright",
                                      "share/doc/vantorel/changelog.gz"};
    for (const char* f : data_files) expected.insert(std::string("share/games/vantorel/") + f);
    // The install's mark: this data directory is never written.
    expected.insert("share/games/vantorel/INSTALLED");
    for (int size : icon_sizes) expected.insert(icon_path(size));
    std::set<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(prefix)) {
        if (!entry.is_directory()) found.insert(fs::relative(entry.path(), prefix).string());
    }
    EXPECT_EQ(found, expected);

    // The data files are the build's, byte for byte.
    for (const char* f : data_files) {
        SCOPED_TRACE(f);
        EXPECT_EQ(read_all(installed_data() / f),
                  read_all(fs::path(VANTOREL_BUILD_DIR) / "data" / f));
    }
    // Each icon is a PNG of its folder's size, with alpha; the scalable one is an SVG.
    for (int size : icon_sizes) {
        SCOPED_TRACE(size);
        uint32_t width = 0, height = 0;
        int colour_type = -1;
        ASSERT_TRUE(png_header(read_all(prefix / icon_path(size)), &width, &height, &colour_type));
        EXPECT_EQ(width, uint32_t(size));
        EXPECT_EQ(height, uint32_t(size));
        EXPECT_EQ(colour_type, 6);  // RGBA
    }
    std::string svg = read_all(prefix / "share/icons/hicolor/scalable/apps/vantorel.svg");
    EXPECT_NE(svg.find("<svg"), std::string::npos);
    EXPECT_NE(svg.find("viewBox=\"0 0 128 128\""), std::string::npos);
    // The menu entry starts the installed program by name and names that icon.
    std::string entry = read_all(prefix / "share/applications/vantorel.desktop");
    EXPECT_NE(entry.find("\nExec=vantorel\n"), std::string::npos);
    EXPECT_NE(entry.find("\nIcon=vantorel\n"), std::string::npos);
}

// Compressed as Debian wants (gzip -9n: no file name, no time stamp), and the manual pages
// stamped with this build's version.
TEST_F(Installed, ManualPagesAndChangelogAreCompressedWithoutStamps) {
    const char* const files[] = {"share/man/man6/vantorel.6.gz", "share/man/man1/pxtool.1.gz",
                                 "share/doc/vantorel/changelog.gz"};
    for (const char* f : files) {
        SCOPED_TRACE(f);
        std::string gz = read_all(prefix / f);
        ASSERT_GE(gz.size(), 18u);
        EXPECT_EQ(gz.substr(0, 3), "\x1f\x8b\x08");
        EXPECT_EQ(gz[3] & 0x08, 0) << "the original file name is stored";
        EXPECT_EQ(get32le(gz, 4), 0) << "a time stamp is stored";
        EXPECT_EQ(uint8_t(gz[8]), 2) << "not compressed with -9";
        std::string text;
        ASSERT_EQ(run({"/bin/sh", "-c", "gzip -dc < '" + (prefix / f).string() + "'"}, {}, &text),
                  0);
        std::string first_line = text.substr(0, text.find('\n'));
        if (std::string(f).find("/man/") != std::string::npos) {
            EXPECT_EQ(first_line.rfind(".TH ", 0), 0u) << first_line;
            EXPECT_NE(first_line.find(std::string("\"Vantorel ") + VANTOREL_VERSION_TEXT + "\""),
                      std::string::npos)
                << first_line;
        } else {
            EXPECT_EQ(first_line.rfind(std::string("vantorel (") + VANTOREL_VERSION_TEXT + ") ", 0),
                      0u)
                << first_line;
        }
    }
}

// Where the game runs and keeps its bankroll, by which copy of it is started from where: the
// game is started with SDL's dummy drivers and closed with SIGTERM, which runs the normal close
// and saves. Installed data carries the install's mark and is never written, whichever game
// runs in it: another prefix's (/usr/local's game in /usr's data) or a hard link elsewhere.
struct Placement {
    const char* what;
    const char* game;      // "installed", "build_tree" (a copy laid out as the build tree,
                           // shell/ beside data/), "second_prefix" (a copy in another
                           // prefix's bin/) or "hard_link" (a link in a folder of its own)
    const char* start_in;  // "elsewhere", "elsewhere_with_data" (a copy of the data there) or
                           // "installed_data"
    const char* expected;  // where slots.dat must appear: "user", "data" or "here"
};

void PrintTo(const Placement& p, std::ostream* os) { *os << p.what; }

class DataPlacement : public Installed, public ::testing::WithParamInterface<Placement> {};

TEST_P(DataPlacement, BankrollAppearsInItsPlaceOnly) {
    const Placement& p = GetParam();
    const std::string kind = p.game;
    fs::path game = installed_game();
    fs::path tree = root / "tree";
    if (kind == "build_tree") {
        fs::create_directories(tree / "shell");
        fs::create_directories(tree / "data");
        fs::copy_file(installed_game(), tree / "shell" / "vantorel");
        for (const char* f : data_files) fs::copy_file(installed_data() / f, tree / "data" / f);
        game = tree / "shell" / "vantorel";
    } else if (kind == "second_prefix") {
        game = root / "second" / "bin" / "vantorel";
        fs::create_directories(game.parent_path());
        fs::copy_file(installed_game(), game);
    } else if (kind == "hard_link") {
        game = root / "links" / "vantorel";
        fs::create_directories(game.parent_path());
        fs::create_hard_link(installed_game(), game);
    }
    const std::string start = p.start_in;
    fs::path start_dir = start == "installed_data" ? installed_data() : elsewhere;
    if (start == "elsewhere_with_data") {
        for (const char* f : data_files) fs::copy_file(installed_data() / f, elsewhere / f);
    }
    Child game_process = {
        spawn({game.string()}, game_env({{"SDL_VIDEODRIVER", "dummy"}}), start_dir)};
    ASSERT_TRUE(wait_for([&] { return game_window_published(); }, 20000))
        << "the game did not start";
    EXPECT_EQ(game_process.close(30000), 0);

    std::map<std::string, fs::path> places = {{"user", data_home / "marzelcd" / "slots.dat"},
                                              {"data", tree / "data" / "slots.dat"},
                                              {"here", elsewhere / "slots.dat"}};
    std::vector<fs::path> all = bankroll_files(root);
    ASSERT_EQ(all.size(), 1u) << "slots.dat written in more than one place";
    EXPECT_EQ(all[0], places[p.expected]);
    // Nothing at all is left in the installed data: no bankroll, no lock file.
    for (const auto& entry : fs::directory_iterator(installed_data())) {
        std::string name = entry.path().filename().string();
        EXPECT_TRUE(std::find(std::begin(data_files), std::end(data_files), name) !=
                        std::end(data_files) ||
                    name == "INSTALLED")
            << name << " left in the installed data";
    }
    // A fresh bankroll of 100, saved whole.
    std::string bytes = read_all(all[0]);
    ASSERT_EQ(bytes.size(), 100u);
    EXPECT_EQ(get32le(bytes, 0), 100);
}

INSTANTIATE_TEST_SUITE_P(
    StartedFromElsewhere, DataPlacement,
    ::testing::Values(
        Placement{"installed", "installed", "elsewhere", "user"},
        Placement{"installed_in_its_data", "installed", "installed_data", "user"},
        Placement{"second_prefix_in_installed_data", "second_prefix", "installed_data", "user"},
        Placement{"hard_link_in_installed_data", "hard_link", "installed_data", "user"},
        Placement{"build_tree", "build_tree", "elsewhere", "data"},
        Placement{"data_in_current_directory", "installed", "elsewhere_with_data", "here"}),
    [](const ::testing::TestParamInfo<Placement>& param) { return std::string(param.param.what); });

TEST_F(Installed, OneSpinOnAPrivateDisplaySavesToUserDataDirectory) {
    std::string xvfb = find_program("Xvfb"), xdotool = find_program("xdotool");
    if (xvfb.empty() || xdotool.empty()) GTEST_SKIP() << "needs Xvfb and xdotool";
    PrivateX x;
    ASSERT_TRUE(x.start()) << "Xvfb did not start";
    Env display = {{"DISPLAY", x.display()}, {"SDL_VIDEODRIVER", ""}};

    Child game_process = {spawn({installed_game().string()}, game_env(display), elsewhere)};
    std::string window;
    ASSERT_EQ(run({xdotool, "search", "--sync", "--onlyvisible", "--name", "^Vantorel$"}, display,
                  &window, 20000),
              0);
    window = window.substr(0, window.find('\n'));
    // The window carries the game's own icon (64 x 64) for the task bar.
    std::string xprop = find_program("xprop");
    if (!xprop.empty()) {
        std::string icon;
        EXPECT_EQ(run({xprop, "-id", window, "_NET_WM_ICON"}, display, &icon, 10000), 0);
        EXPECT_NE(icon.find("Icon (64 x 64)"), std::string::npos) << icon.substr(0, 200);
    }
    // The keys go to the window that has the focus. Without a window manager nobody gives it,
    // and the window takes it only once the server has it on the screen.
    std::string focus;
    for (int i = 0; i < 100 && focus.substr(0, focus.find('\n')) != window; i++) {
        run({xdotool, "windowfocus", window}, display);
        run({xdotool, "getwindowfocus"}, display, &focus);
        if (focus.substr(0, focus.find('\n')) != window) usleep(100 * 1000);
    }
    EXPECT_EQ(focus.substr(0, focus.find('\n')), window) << "the window never had the focus";
    // A key on the title shows the machine; 3 bets three coins and spins.
    EXPECT_EQ(run({xdotool, "key", "--delay", "300", "space", "3"}, display), 0);
    // The spin's result is saved when the reels stop, however slowly a loaded machine runs
    // them; a payout still counting is cut short by the close.
    fs::path saved = data_home / "marzelcd" / "slots.dat";
    for (int i = 0; i < 600; i++) {
        std::string now = fs::exists(saved) ? read_all(saved) : "";
        if (now.size() == 100 && get32le(now, 24) == 1) break;
        usleep(100 * 1000);
    }
    EXPECT_EQ(game_process.close(30000), 0);

    EXPECT_EQ(bankroll_files(root), std::vector<fs::path>{saved});
    std::string bytes = read_all(saved);
    ASSERT_EQ(bytes.size(), 100u);
    EXPECT_EQ(get32le(bytes, 24), 1);                            // games: the one spin
    EXPECT_EQ(get32le(bytes, 48), 3);                            // action: three coins wagered
    EXPECT_EQ(get32le(bytes, 0), 100 - 3 + get32le(bytes, 72));  // bankroll: less bet, plus win
}

TEST(CommandLine, HelpAndVersion) {
    struct Case {
        std::vector<std::string> args;
        const char* starts_with;
    };
    const std::string version = std::string("vantorel ") + VANTOREL_VERSION_TEXT + "\n";
    const Case cases[] = {
        {{"--version"}, version.c_str()},
        {{"/M", "--version"}, version.c_str()},
        {{"--help"}, "Usage: vantorel [--scale N|auto] [/M] [/S]\n"},
        {{"-h"}, "Usage: vantorel [--scale N|auto] [/M] [/S]\n"},
        {{"/S", "--help", "--version"}, "Usage: vantorel [--scale N|auto] [/M] [/S]\n"},
        {{"--scale", "2", "--version"}, version.c_str()},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = {VANTOREL_GAME};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(c.args.back());
        std::string out;
        // No display at all: the answer comes before any window is made.
        EXPECT_EQ(run(argv, {{"DISPLAY", ""}, {"SDL_VIDEODRIVER", "dummy"}}, &out, 10000), 0);
        EXPECT_EQ(out.rfind(c.starts_with, 0), 0u) << out;
        if (c.starts_with == version.c_str()) {
            EXPECT_EQ(out, version);
        }
    }
    std::string help;
    run({VANTOREL_GAME, "--help"}, {{"DISPLAY", ""}}, &help, 10000);
    for (const char* word : {"/M", "/S", "--version", "--scale", "Alt+Enter", "Ctrl+Plus",
                             "Ctrl+Minus", "Ctrl+0", "Gamepad"}) {
        EXPECT_NE(help.find(word), std::string::npos) << word;
    }
}

// Runs the game with its standard error in *err; the exit code as wait_exit gives it.
int run_game(const std::vector<std::string>& args, const Env& env, std::string* out,
             std::string* err, int64_t timeout_ms) {
    char name[] = "/tmp/vantorel-stderr-XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) return -2;
    close(fd);
    // The shell only redirects: exec puts the game in its place.
    std::vector<std::string> argv = {"/bin/sh", "-c", std::string("exec \"$0\" \"$@\" 2>") + name,
                                     VANTOREL_GAME};
    argv.insert(argv.end(), args.begin(), args.end());
    int code = run(argv, env, out, timeout_ms);
    *err = read_all(name);
    unlink(name);
    return code;
}

// An option the game does not know is a usage error: the usage on stderr, exit status 2, and
// no window (with SDL's dummy driver a started game would run on until the time-out).
TEST(CommandLine, UnknownOptionsAndBadScalesExitWithUsage) {
    const std::vector<std::string> cases[] = {
        {"--bogus"},
        {"-x"},
        {"-"},
        {"/M", "--fullscreen"},
        {"-m"},
        {"--scale"},
        {"--scale", "0"},
        {"--scale", "17"},
        {"--scale", "2x"},
        {"--scale=big"},
    };
    for (const std::vector<std::string>& args : cases) {
        SCOPED_TRACE(args.back());
        std::string out, err;
        EXPECT_EQ(run_game(args, {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}}, &out,
                           &err, 5000),
                  2);
        EXPECT_EQ(out, "");
        EXPECT_EQ(err.rfind("vantorel: ", 0), 0u) << err;
        EXPECT_NE(err.find("Usage: vantorel"), std::string::npos) << err;
    }
}

// Without a display the game says so and ends at once, instead of running on SDL's offscreen
// driver where nobody sees it.
TEST(CommandLine, NoDisplayExitsWithAMessage) {
    std::string out, err;
    int64_t start = now_ms();
    EXPECT_EQ(run_game({},
                       {{"DISPLAY", ""},
                        {"WAYLAND_DISPLAY", ""},
                        {"SDL_VIDEODRIVER", ""},
                        {"SDL_AUDIODRIVER", "dummy"}},
                       &out, &err, 10000),
              1);
    EXPECT_LT(now_ms() - start, 5000);
    EXPECT_NE(err.find("no display"), std::string::npos) << err;
}

}  // namespace
