// What every harness shares: the headless platform with one window, the library set up on it
// as the game sets it up, and a scratch directory for the files the readers open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Sets up the platform, a window, the logical palette and the library; runs once a process.
void fuzz_start();
// Puts back, before each input, everything an input may have changed: buffers (freed), fonts,
// the archive cache, the animation state, the transfer buffer, colour and position.
void fuzz_reset_library();
// Aborts when plat_mem_alloc memory is still in use or a file is still open after an input:
// the readers must not keep anything an input gave them.
void fuzz_check_released();
// Writes bytes to a file in this process's scratch directory; returns its path.
std::string fuzz_write(const char* name, const uint8_t* data, size_t size);
// The scratch directory (made by fuzz_start, removed at exit).
const std::string& fuzz_dir();
// A copy of the input in a heap block of exactly its size, so a read past its end is caught.
uint8_t* fuzz_copy(const uint8_t* data, size_t size);
