// Helpers of the robustness tests: a scratch directory in memory where the machine has one
// (a session saves the bankroll after every spin, with an fsync each time), and small
// readers of what a session left behind.
#pragma once

#include <cstdint>
#include <string>

#include "tests/game/fixture.h"

// A fresh directory (under /dev/shm when writable) that is the current directory and
// XDG_DATA_HOME while it lives; removed afterwards.
class MemoryDir {
public:
    MemoryDir();
    ~MemoryDir();
    MemoryDir(const MemoryDir&) = delete;
    MemoryDir& operator=(const MemoryDir&) = delete;

private:
    std::string path_;
    std::string previous_;
};

// The bytes of a file in the current directory; empty when it cannot be read.
Bytes read_file(const char* name);
// Entry i of array a (0 bankroll, 1 games, 2 action, 3 amount_won) of a bankroll file's bytes.
int32_t stored_account(const Bytes& file, int32_t a, int32_t i);
