// Lobby endpoints between processes: post, send with acknowledgement, a hung receiver, a
// stale endpoint left by a killed process, and datagrams that must be ignored.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "platform/endpoint.h"

namespace {

// Uses the monotonic clock, so a change of the system time cannot distort a measured wait. The
// result is cut to whole milliseconds.
int64_t now_ms() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Each test gets a runtime directory of its own.
class Endpoint : public ::testing::Test {
protected:
    // The environment must be set before the first endpoint call of a test, and a forked child
    // inherits it, which is how both sides meet in the same directory. Only the base is made here;
    // dir_ is just the path the endpoint code is expected to use below it.
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so the name has to sit in a writable array.
        strcpy(base_, "/tmp/vantorel-endpoint-XXXXXX");
        ASSERT_NE(mkdtemp(base_), nullptr);
        setenv("XDG_RUNTIME_DIR", base_, 1);
        dir_ = std::string(base_) + "/vantorel";
    }
    void TearDown() override {
        // A test that reaps its child itself sets child_ back to 0. Otherwise this would signal a
        // process number that the system may have given to another process.
        if (child_ > 0) {
            kill(child_, SIGKILL);
            waitpid(child_, nullptr, 0);
        }
        std::string command = std::string("rm -rf ") + base_;
        if (system(command.c_str()) != 0) ADD_FAILURE() << "cleanup";
    }

    // Builds the socket's path from the handle as eight hex digits with leading zeros: handle
    // 0x1a2b gives h-00001a2b.
    std::string socket_file(PlatWindow w) {
        char name[32];
        snprintf(name, sizeof(name), "/h-%08x", w);
        return dir_ + name;
    }

    char base_[64];
    std::string dir_;
    pid_t child_ = 0;
};

// lstat looks at the entry itself, so a link counts as existing even when its target is gone.
bool exists(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// The child's side: a receiver that reports what it got on a pipe.
int report_fd = -1;
// Runs in the child. It writes one text line per message for read_report and answers wparam +
// 1000, so a sender can tell a real answer from a default: 7 comes back as 1007. A wparam of 999
// ends the child with status 0, after its line is written.
int32_t reporting_handler(PlatWindow, uint32_t message, uint32_t wparam, int32_t lparam,
                          int32_t sent) {
    char line[64];
    int n = snprintf(line, sizeof(line), "%s %u %u %d\n", sent ? "send" : "post", message, wparam,
                     lparam);
    if (write(report_fd, line, static_cast<size_t>(n)) != n) _exit(3);
    if (wparam == 999) _exit(0);
    return static_cast<int32_t>(wparam) + 1000;
}

// Forks a process that publishes "ORVANIAL" / "Marzel", writes its handle to the pipe, then
// serves (serve) or sleeps without reading (hang) or leaves without clean-up (die).
enum ChildMode { SERVE, HANG, DIE };

// Only the parent returns from here, with the read end of the pipe. The child leaves through _exit
// on every path, so it never runs the rest of the tests or the exit handlers it copied from the
// parent.
pid_t start_child(ChildMode mode, int pipe_fds[2]) {
    if (pipe(pipe_fds) != 0) return -1;
    pid_t pid = fork();
    if (pid != 0) {
        // With its own copy of the write end closed, the parent reads end of file when the child
        // dies instead of blocking for ever.
        close(pipe_fds[1]);
        return pid;
    }
    close(pipe_fds[0]);
    report_fd = pipe_fds[1];
    PlatWindow self = endpoint_process_handle(0);
    if (!endpoint_publish(self, "ORVANIAL", "Marzel")) _exit(2);
    // The handle goes out only after publishing succeeded, so once the parent has read it the
    // endpoint can already be found.
    if (write(report_fd, &self, sizeof(self)) != sizeof(self)) _exit(3);
    if (mode == DIE) _exit(0);  // as if killed: the endpoint files stay
    // 400 rounds of 25 ms bound the child's life to about ten seconds if it sleeps through each,
    // so it goes away even when nobody stops it.
    for (int i = 0; i < 400; i++) {
        if (mode == HANG) {
            usleep(25000);
            continue;
        }
        if (endpoint_wait(25, -1) & 1) endpoint_receive(reporting_handler, 1);
    }
    _exit(4);
}

// Reads byte by byte so that nothing of a following report is swallowed. At end of file it returns
// what came so far, perhaps an empty string.
std::string read_report(int fd) {
    std::string line;
    char c;
    while (read(fd, &c, 1) == 1 && c != '\n') line += c;
    return line;
}

TEST_F(Endpoint, PostAndSendReachAnotherProcess) {
    int fds[2];
    child_ = start_child(SERVE, fds);
    ASSERT_GT(child_, 0);
    PlatWindow child_window = 0;
    // Blocks until the child has published. A child that failed first closes the pipe, and the
    // short read stops the test here.
    ASSERT_EQ(read(fds[0], &child_window, sizeof(child_window)),
              static_cast<ssize_t>(sizeof(child_window)));
    EXPECT_EQ(endpoint_find("ORVANIAL", "Marzel"), child_window);
    EXPECT_EQ(endpoint_find("ORVANIAL", "Other"), 0u);

    EXPECT_EQ(endpoint_post(child_window, WM_USER, 88, 12345), 1);
    EXPECT_EQ(read_report(fds[0]), "post 1024 88 12345");
    int32_t result = 0;
    // The negative lparam checks that the sign survives the trip, and 1007 that the result is the
    // handler's own return value.
    EXPECT_EQ(endpoint_send(child_window, WM_USER + 5, 7, -8, ENDPOINT_SEND_TIMEOUT_MS, &result),
              1);
    EXPECT_EQ(result, 1007);
    EXPECT_EQ(read_report(fds[0]), "send 1029 7 -8");

    // The 999 makes the handler end the child, so the exit status 0 below shows that this last
    // message arrived too; running out of rounds would give 4.
    endpoint_post(child_window, WM_USER, 999, 0);
    int status = 0;
    waitpid(child_, &status, 0);
    child_ = 0;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    close(fds[0]);
}

TEST_F(Endpoint, SendToAHungReceiverGivesUpQuickly) {
    int fds[2];
    child_ = start_child(HANG, fds);
    ASSERT_GT(child_, 0);
    PlatWindow child_window = 0;
    ASSERT_EQ(read(fds[0], &child_window, sizeof(child_window)),
              static_cast<ssize_t>(sizeof(child_window)));
    int64_t start = now_ms();
    int32_t result = 77;
    EXPECT_EQ(endpoint_send(child_window, WM_USER, 77, 0, ENDPOINT_SEND_TIMEOUT_MS, &result), 0);
    int64_t waited = now_ms() - start;
    EXPECT_EQ(result, 77);  // untouched without an answer
    // The 5 ms of slack cover the cut to whole milliseconds and small timer differences. The limit
    // of 2000 ms is far below the ten seconds the child sleeps, so a send that waited for the
    // child would fail.
    EXPECT_GE(waited, ENDPOINT_SEND_TIMEOUT_MS - 5);
    EXPECT_LT(waited, 2000);
    // Posting never waits, even for a receiver that reads nothing.
    EXPECT_EQ(endpoint_post(child_window, WM_USER, 1, 0), 1);
    close(fds[0]);
}

TEST_F(Endpoint, StaleEndpointOfADeadProcessIsRemoved) {
    int fds[2];
    child_ = start_child(DIE, fds);
    ASSERT_GT(child_, 0);
    PlatWindow child_window = 0;
    ASSERT_EQ(read(fds[0], &child_window, sizeof(child_window)),
              static_cast<ssize_t>(sizeof(child_window)));
    // Reaping the child first makes sure it is gone entirely and not left as a zombie that still
    // holds its process number.
    waitpid(child_, nullptr, 0);
    child_ = 0;
    close(fds[0]);
    std::string name = dir_ + "/n-ORVANIAL.Marzel";
    ASSERT_TRUE(exists(name));
    ASSERT_TRUE(exists(socket_file(child_window)));
    // The lookup itself does the removal: both files were there just before it and are gone just
    // after.
    EXPECT_EQ(endpoint_find("ORVANIAL", "Marzel"), 0u);
    EXPECT_FALSE(exists(name));
    EXPECT_FALSE(exists(socket_file(child_window)));
    // The handle is still known here though its socket is gone, so both calls must report 0. The
    // send also passes no place for a result.
    EXPECT_EQ(endpoint_post(child_window, WM_USER, 1, 0), 0);
    EXPECT_EQ(endpoint_send(child_window, WM_USER, 1, 0, ENDPOINT_SEND_TIMEOUT_MS, nullptr), 0);
}

// Shared by the tests that use counting_handler, so each sets it to 0 before a receive whose count
// it checks.
int32_t counted = 0;
int32_t counting_handler(PlatWindow, uint32_t, uint32_t, int32_t, int32_t) {
    counted++;
    return 0;
}

TEST_F(Endpoint, MalformedAndForbiddenDatagramsAreIgnored) {
    PlatWindow self = endpoint_process_handle(1);
    ASSERT_EQ(endpoint_publish(self, "ORVANIAL", "Marzel"), 1);
    // A bare socket goes past endpoint_post and endpoint_send, which makes it possible to put
    // arbitrary bytes in front of the receiver.
    int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un to = {};
    to.sun_family = AF_UNIX;
    strcpy(to.sun_path, socket_file(self).c_str());
    // Builds 28 bytes: the magic at 0, then kind, window and message at 4, 8 and 12, low byte
    // first, and zeros for the rest. WM_USER, 0x0400, becomes 00 04 00 00 at 12 to 15.
    auto datagram = [&](const char* magic, uint32_t kind, uint32_t window, uint32_t message) {
        uint8_t b[28] = {};
        memcpy(b, magic, 4);
        uint32_t fields[3] = {kind, window, message};
        for (int f = 0; f < 3; f++) {
            for (int i = 0; i < 4; i++)
                b[4 + 4 * f + i] = static_cast<uint8_t>(fields[f] >> (8 * i));
        }
        // The length is given explicitly, since the bytes contain zeros that would end a C string
        // early.
        return std::string(reinterpret_cast<char*>(b), sizeof(b));
    };
    struct Case {
        const char* what;
        std::string bytes;
    };
    // Each entry differs from the accepted datagram below in one respect only, so a refusal can be
    // put down to that respect. The two lengths are 20 and 29 bytes against the 28 expected.
    const Case cases[] = {
        {"too short", datagram("VTM1", 1, self, WM_USER).substr(0, 20)},
        {"too long", datagram("VTM1", 1, self, WM_USER) + "x"},
        {"bad magic", datagram("XXXX", 1, self, WM_USER)},
        {"another window", datagram("VTM1", 1, self + 1, WM_USER)},
        {"not a user message", datagram("VTM1", 1, self, 0x0010)},
        {"beyond the user range", datagram("VTM1", 1, self, 0x8000)},
        {"an acknowledgement", datagram("VTM1", 3, self, WM_USER)},
    };
    for (const Case& c : cases) {
        // The send must succeed, because a count of 0 proves nothing if the datagram never reached
        // the socket.
        ASSERT_EQ(sendto(fd, c.bytes.data(), c.bytes.size(), 0, reinterpret_cast<sockaddr*>(&to),
                         sizeof(to)),
                  static_cast<ssize_t>(c.bytes.size()))
            << c.what;
        counted = 0;
        endpoint_receive(counting_handler, 1);
        EXPECT_EQ(counted, 0) << c.what;
    }
    std::string good = datagram("VTM1", 1, self, WM_USER);
    sendto(fd, good.data(), good.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
    // The counterpart to the cases: the same builder with nothing altered is delivered, so the
    // refusals were not caused by the socket or the layout.
    EXPECT_EQ(endpoint_receive(counting_handler, 1), 1);
    close(fd);
    endpoint_withdraw(self);
    EXPECT_FALSE(exists(socket_file(self)));
    EXPECT_FALSE(exists(dir_ + "/n-ORVANIAL.Marzel"));
}

TEST_F(Endpoint, NewerWindowTakesTheNameAndNamesAreEncoded) {
    PlatWindow first = endpoint_process_handle(1);
    PlatWindow second = endpoint_process_handle(2);
    ASSERT_EQ(endpoint_publish(first, "ORVANIAL", "Marzel"), 1);
    // Both windows use the same pair of names, and publishing the second does not fail but moves
    // the name over to it.
    ASSERT_EQ(endpoint_publish(second, "ORVANIAL", "Marzel"), 1);
    EXPECT_EQ(endpoint_find("ORVANIAL", "Marzel"), second);
    // Withdrawing the older one leaves the name to the newer.
    endpoint_withdraw(first);
    EXPECT_EQ(endpoint_find("ORVANIAL", "Marzel"), second);
    PlatWindow odd = endpoint_process_handle(3);
    ASSERT_EQ(endpoint_publish(odd, "A.B", "../x y"), 1);
    // Characters such as the dot, slash and space are written as % and two hex digits. A title
    // like "../x y" therefore cannot lead out of the directory, and the one plain dot left is the
    // separator between the two names.
    EXPECT_TRUE(exists(dir_ + "/n-A%2EB.%2E%2E%2Fx%20y"));
    EXPECT_EQ(endpoint_find("A.B", "../x y"), odd);
    // Joined without encoding, both pairs would read "A.B.../x y" and be mistaken for each other.
    EXPECT_EQ(endpoint_find("A", "B.../x y"), 0u);
}

TEST_F(Endpoint, RuntimeDirectoryMustBePrivate) {
    ASSERT_EQ(mkdir(dir_.c_str(), 0755), 0);
    // mkdir's mode is reduced by the umask; under 077 the directory would come out as 0700 and be
    // accepted. chmod sets the open mode whatever the umask is.
    chmod(dir_.c_str(), 0755);
    EXPECT_EQ(endpoint_publish(endpoint_process_handle(1), "ORVANIAL", "Marzel"), 0);
    EXPECT_EQ(endpoint_find("ORVANIAL", "Marzel"), 0u);
    chmod(dir_.c_str(), 0700);
    EXPECT_EQ(endpoint_publish(endpoint_process_handle(1), "ORVANIAL", "Marzel"), 1);
    struct stat info;
    ASSERT_EQ(stat(dir_.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// Without XDG_RUNTIME_DIR the directory is $TMPDIR/vantorel-UID, which any user could have
// made first. When it is not ours alone, a directory in our own cache takes its place, and a
// window published there is found by the same rule.
TEST_F(Endpoint, UnsafeTemporaryDirectoryGivesWayToAPrivateOne) {
    const char* saved_runtime = getenv("XDG_RUNTIME_DIR");
    // Copied into a string, because the pointer from getenv need not stay valid once the variable
    // is removed.
    std::string runtime = saved_runtime ? saved_runtime : "";
    unsetenv("XDG_RUNTIME_DIR");
    std::string base = base_;
    setenv("TMPDIR", base.c_str(), 1);
    setenv("XDG_CACHE_HOME", (base + "/cache").c_str(), 1);
    // The zeroed array and the size less one keep a terminating zero even if the host name is cut
    // short.
    char host[64] = "";
    gethostname(host, sizeof(host) - 1);
    const std::string shared = base + "/vantorel-" + std::to_string(getuid());
    const std::string fallback = base + "/cache/vantorel-run-" + host;
    const std::string elsewhere = base + "/elsewhere";
    // The link's target is itself a private directory of this user, so only the link can be the
    // reason for turning it down.
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);

    struct Case {
        const char* what;
        std::function<bool()> plant;  // puts something at the shared name; false: skip
        const std::string* expected;
    };
    const Case cases[] = {
        {"nothing there: made private", [] { return true; }, &shared},
        {"a link to a private directory",
         [&] { return symlink(elsewhere.c_str(), shared.c_str()) == 0; }, &fallback},
        {"open to the group and others",
         [&] { return mkdir(shared.c_str(), 0755) == 0 && chmod(shared.c_str(), 0755) == 0; },
         &fallback},
        {"a plain file", [&] { return creat(shared.c_str(), 0600) >= 0; }, &fallback},
        {"another user's",
         [&] {
             // Only root can give a directory away; for other users this returns false and the
             // case is skipped.
             return geteuid() == 0 && mkdir(shared.c_str(), 0700) == 0 &&
                    chown(shared.c_str(), 4321, 4321) == 0;
         },
         &fallback},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears both places before each case, so that a directory made in the last round cannot
        // decide this one. rm removes a link itself and leaves the directory it points at.
        std::string clean = "rm -rf '" + shared + "' '" + base + "/cache'";
        ASSERT_EQ(system(clean.c_str()), 0);
        if (!c.plant()) {
            std::printf("skipped: %s\n", c.what);
            continue;
        }
        // Asked afresh in every round within one process, so the answer has to follow the present
        // state of the disk and not an earlier result.
        const char* dir = endpoint_runtime_dir();
        ASSERT_NE(dir, nullptr);
        EXPECT_EQ(std::string(dir), *c.expected);
        struct stat info;
        // lstat does not follow links, so a link returned as the directory would fail the S_ISDIR
        // check.
        ASSERT_EQ(lstat(dir, &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        PlatWindow self = endpoint_process_handle(5);
        ASSERT_EQ(endpoint_publish(self, "ORVANIAL", "Marzel"), 1);
        EXPECT_EQ(endpoint_find("ORVANIAL", "Marzel"), self);
        EXPECT_TRUE(exists(*c.expected + "/n-ORVANIAL.Marzel"));
        endpoint_withdraw(self);
    }
    // With neither place usable nothing is published.
    std::string clean = "rm -rf '" + shared + "' '" + base + "/cache'";
    ASSERT_EQ(system(clean.c_str()), 0);
    ASSERT_EQ(symlink(elsewhere.c_str(), shared.c_str()), 0);
    // A plain file where the cache directory should be means that nothing can be created beneath
    // it, which rules out the fallback as well.
    ASSERT_EQ(creat((base + "/cache").c_str(), 0600) >= 0, true);
    EXPECT_EQ(endpoint_runtime_dir(), nullptr);
    EXPECT_EQ(endpoint_publish(endpoint_process_handle(6), "ORVANIAL", "Marzel"), 0);
    EXPECT_EQ(endpoint_find("ORVANIAL", "Marzel"), 0u);

    // The environment belongs to the whole process, and SetUp resets only XDG_RUNTIME_DIR, so
    // these two would otherwise leak into later tests.
    unsetenv("TMPDIR");
    unsetenv("XDG_CACHE_HOME");
    if (!runtime.empty()) setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
}

// The runtime directory is used through the descriptor it was checked by. While someone keeps
// swapping it with a link to a directory of theirs (as anyone may where the temporary directory
// lacks the sticky bit; here a thread of this process, swapping atomically), no socket or name
// is ever made in that other directory.
TEST_F(Endpoint, SwappedRuntimeDirectoryIsNeverFollowed) {
    const char* saved_runtime = getenv("XDG_RUNTIME_DIR");
    std::string runtime = saved_runtime ? saved_runtime : "";
    unsetenv("XDG_RUNTIME_DIR");
    std::string base = base_;
    setenv("TMPDIR", base.c_str(), 1);
    setenv("XDG_CACHE_HOME", (base + "/cache").c_str(), 1);
    const std::string shared = base + "/vantorel-" + std::to_string(getuid());
    const std::string other = base + "/other";
    const std::string swap = base + "/swap";
    ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(other.c_str(), 0700), 0);
    ASSERT_EQ(symlink(other.c_str(), swap.c_str()), 0);

    std::atomic<bool> stop{false};
    // RENAME_EXCHANGE trades the two names in one step, so the shared name exists at every moment,
    // either as the real directory or as the link, and never as a gap.
    std::thread swapper([&] {
        while (!stop) renameat2(AT_FDCWD, shared.c_str(), AT_FDCWD, swap.c_str(), RENAME_EXCHANGE);
    });
    int published = 0, strays = 0;
    for (int i = 0; i < 500; i++) {
        PlatWindow self = endpoint_process_handle(7);
        // A round may fail to publish, depending on what the name stood for at that moment; only
        // the successes are counted. The answer of endpoint_find is left unchecked, since the
        // directory may have been swapped in between.
        if (endpoint_publish(self, "ORVANIAL", "Marzel")) {
            published++;
            endpoint_find("ORVANIAL", "Marzel");
            endpoint_withdraw(self);
        }
        // Opened by its own path, which the swapping never touches: only the link to it changes
        // places.
        DIR* dir = opendir(other.c_str());
        ASSERT_NE(dir, nullptr);
        while (dirent* entry = readdir(dir)) {
            if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
            strays++;
            // Removed at once so that a stray is counted in one round only.
            unlinkat(dirfd(dir), entry->d_name, 0);
        }
        closedir(dir);
    }
    // The thread uses locals of this function by reference, so it must have ended before they go
    // out of scope.
    stop = true;
    swapper.join();
    // At least one window must have been published, or the absence of strays would say nothing.
    EXPECT_GT(published, 0);
    EXPECT_EQ(strays, 0) << "entries made in the directory the link pointed at";

    unsetenv("TMPDIR");
    unsetenv("XDG_CACHE_HOME");
    if (!runtime.empty()) setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
}

// A datagram is taken only when the kernel's credentials name this user as its sender.
TEST_F(Endpoint, DatagramsFromAnotherUserAreDropped) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to send as another user";
    PlatWindow self = endpoint_process_handle(1);
    ASSERT_EQ(endpoint_publish(self, "ORVANIAL", "Marzel"), 1);
    // The directory must let the other user reach the socket for the test to mean anything.
    chmod(dir_.c_str(), 0711);
    chmod(socket_file(self).c_str(), 0777);
    // mkdtemp makes the base 0700, so the other user could not even pass through it to the socket.
    chmod(base_, 0711);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The group goes first, because after setuid the process is no longer root and may not
        // change it.
        if (setgid(4321) != 0 || setuid(4321) != 0) _exit(2);
        int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
        sockaddr_un to = {};
        to.sun_family = AF_UNIX;
        strcpy(to.sun_path, socket_file(self).c_str());
        // The same layout as a good post: kind 1 at byte 4, the window at 8, and 0x04 at byte 13,
        // which makes the message 0x0400. Only the sender's identity is left as a reason to drop
        // it.
        uint8_t b[28] = {'V', 'T', 'M', '1', 1, 0, 0, 0};
        for (int i = 0; i < 4; i++) b[8 + i] = static_cast<uint8_t>(self >> (8 * i));
        b[13] = 0x04;  // WM_USER
        _exit(sendto(fd, b, sizeof(b), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to)) == 28 ? 0
                                                                                              : 3);
    }
    int status = 0;
    // Once the child has ended with 0 its datagram is already in the queue, so the receive below
    // cannot simply have come too early.
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other user could not send";
    counted = 0;
    EXPECT_EQ(endpoint_receive(counting_handler, 1), 0);
    EXPECT_EQ(counted, 0);
    chmod(dir_.c_str(), 0700);
    endpoint_withdraw(self);
}

}  // namespace
