// The bankroll file "slots.dat": the accounts from run to run.
#pragma once

#include <cstdint>

// Chooses the file's place and fills the accounts (defaults when missing or damaged).
void load_bankroll();
// Writes the accounts to the chosen place; a failure is silent.
void save_bankroll();
int32_t bankroll_checksum();
// The path chosen by load_bankroll for this run.
const char* bankroll_path();
