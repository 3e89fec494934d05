// Asset files replaced by something that is not a plain file. A named pipe with no writer
// blocks whoever opens it for reading, so a game that opens one before asking what it is
// hangs at start-up. Each case runs the session in a child process and fails if it has not
// ended within a generous real-time limit.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/headless.h"
#include "tests/robust/robust_session.h"

namespace {

constexpr auto REAL_TIME_LIMIT = std::chrono::seconds(10);

struct Hostile {
    const char* name;  // the file replaced by a named pipe
    const char* text;  // the start-up message; null: the game plays without the file
};

// Runs the child's session; true when it ended by itself in time with exit code 0 and the
// expected message (reported through its exit status).
bool ends_in_time(const Hostile& h) {
    MemoryDir dir;
    FixtureOptions options;
    options.omit.push_back(h.name);
    write_data_set(options);
    if (mkfifo(h.name, 0644) != 0) {
        ADD_FAILURE() << "mkfifo " << h.name;
        return false;
    }
    pid_t child = fork();
    if (child == 0) {
        alarm(60);  // never outlive the test, whatever happens
        int32_t code = run_session(fixture_config(), [] {
            headless_key_at(1000000, 'X');
            headless_key_at(3000000, VK_ESCAPE);
        });
        const auto& boxes = headless_message_boxes();
        bool message_ok = h.text ? boxes.size() == 1 && boxes[0].text == h.text : boxes.empty();
        _exit(code == 0 && message_ok ? 0 : 11);
    }
    auto deadline = std::chrono::steady_clock::now() + REAL_TIME_LIMIT;
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        if (waitpid(child, &status, WNOHANG) == child)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    ADD_FAILURE() << h.name << " as a named pipe: the game hung";
    return false;
}

}  // namespace

TEST(HostileFiles, NamedPipesInsteadOfFilesDoNotHangTheGame) {
    const Hostile cases[] = {
        {"slots.gxi", "Can not find the file slots.gxi."},
        {"car.FLC", nullptr},
        {"chachafm.mid", nullptr},
        {"slots.dat", nullptr},
    };
    for (const Hostile& h : cases) {
        SCOPED_TRACE(h.name);
        EXPECT_TRUE(ends_in_time(h));
    }
}
