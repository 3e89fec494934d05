// Programs run as child processes by the tests: started with extra environment entries and
// their output in a file, waited for with a time limit, killed if they overstay it.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

struct Process {
    pid_t pid = -1;
    int stdin_fd = -1;   // the child's standard input, -1 when it reads /dev/null
    std::string output;  // the file its standard output and error go to
};

// Starts argv[0] (a path) in dir, with the environment entries added.
inline Process spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                     const std::string& output, bool with_stdin = false,
                     const std::string& dir = ".") {
    Process p;
    p.output = output;
    int pipe_fds[2] = {-1, -1};
    if (with_stdin && pipe(pipe_fds) != 0) return p;
    std::fflush(nullptr);
    p.pid = fork();
    if (p.pid == 0) {
        for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
        if (chdir(dir.c_str()) != 0) _exit(126);
        int in = with_stdin ? pipe_fds[0] : open("/dev/null", O_RDONLY);
        dup2(in, 0);
        int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        dup2(out, 2);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    if (with_stdin) {
        close(pipe_fds[0]);
        p.stdin_fd = pipe_fds[1];
    }
    return p;
}

// Waits for the process to end: its exit status (128 + the signal for a killed one), or -1 if
// it was still running after the time given (it is killed then).
inline int wait_exit(Process& p, double seconds) {
    if (p.pid <= 0) return -1;
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int status = 0;
    while (std::chrono::steady_clock::now() < until) {
        if (waitpid(p.pid, &status, WNOHANG) == p.pid) {
            p.pid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(p.pid, SIGKILL);
    waitpid(p.pid, &status, 0);
    p.pid = -1;
    return -1;
}

// A whole file, "" when it cannot be read.
inline std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline bool installed(const char* program) { return access(program, X_OK) == 0; }
