// The bankroll file "slots.dat": the accounts from run to run.
#pragma once

#include <cstdint>

// The file is 100 bytes: bankroll, games, action and amount_won (six signed 32-bit
// little-endian entries each), then bankroll_checksum().
constexpr int32_t BANKROLL_FILE_SIZE = 100;

// Chooses the file's place and fills the accounts (defaults when missing or damaged). With no
// "slots.dat" here and a current directory that takes no new file, the place is
// "marzelcd/slots.dat" under the user's data directory, created (with a note) when missing.
// shared_data: the data directory is an installed one, shared by every user and never
// written; the bankroll then always lives in the user's data directory.
void load_bankroll(int32_t shared_data);
// Writes the accounts to the chosen place; a failure is silent. The file is written whole
// beside the old one and renamed over it, so it is never left partly written. Does nothing
// before load_bankroll has run, so an aborted start-up never overwrites a stored bankroll.
void save_bankroll();
// The checksum of the current accounts, in wrapping 32-bit arithmetic.
int32_t bankroll_checksum();
// The path chosen by load_bankroll for this run ("slots.dat" before it runs).
const char* bankroll_path();
// Forgets the chosen path, as a fresh program has it (for game_reset).
void bankroll_reset();
