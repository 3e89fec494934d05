/*
 * Moves the process into a throwaway directory for as long as a MemoryDir lives, and reads back
 * what a session left there. read_file takes bytes from the current directory, and stored_account
 * decodes one little-endian number from them.
 */
#include "tests/robust/robust_session.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

MemoryDir::MemoryDir() {
    char pattern[64];
    const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::snprintf(pattern, sizeof pattern, "%s/vantorel-robust-XXXXXX", base);
    if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    // Saved before the move, because the destructor returns here before it deletes the directory.
    previous_ = std::filesystem::current_path().string();
    std::filesystem::current_path(path_);
    setenv("XDG_DATA_HOME", (path_ + "/data-home").c_str(), 1);
}

MemoryDir::~MemoryDir() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
    std::filesystem::remove_all(path_, ignored);
}

Bytes read_file(const char* name) {
    std::ifstream in(name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int32_t stored_account(const Bytes& file, int32_t a, int32_t i) {
    // Six 4-byte entries per array: a = 2, i = 1 starts at 48 + 4 = 52.
    size_t at = static_cast<size_t>(24 * a + 4 * i);
    if (file.size() < at + 4) return INT32_MIN;
    return static_cast<int32_t>(uint32_t(file[at]) | uint32_t(file[at + 1]) << 8 |
                                uint32_t(file[at + 2]) << 16 | uint32_t(file[at + 3]) << 24);
}
