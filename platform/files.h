// File handles and directory queries shared by every backend (plat_file_* and
// plat_user_data_dir are defined in files.cpp on POSIX, files_win32.cpp on Windows).
#pragma once

#include <cstdint>

// How many files are open through plat_file_open.
int32_t files_open_count();
// Closes every open file (a backend reset).
void files_close_all();
// The system's answer for plat_current_dir_writable: free space, a writable file system and
// write permission for this user.
int32_t files_current_dir_writable_system();
