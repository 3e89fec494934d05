// The bankroll file "slots.dat": the accounts from run to run.
#pragma once

#include <cstdint>

#include "platform/platform.h"

// The file is 100 bytes: bankroll, games, action and amount_won (six signed 32-bit
// little-endian entries each), then bankroll_checksum().
constexpr int32_t BANKROLL_FILE_SIZE = 100;

// The file an install writes into the data directory it makes: a current directory that holds
// it is shared, installed data, and is never written, whichever game runs there.
constexpr const char* INSTALL_MARK = "INSTALLED";

// Chooses this run's place for the file and takes the lock beside it ("slots.dat.lock"), which
// the system releases when the program ends. With no "slots.dat" here and a current directory
// that takes no new file, or with shared (installed) data (shared_data, or the install's mark
// here), the place is "marzelcd/slots.dat" under the user's data directory, created (with a
// note) when missing. Returns 0 when another running game holds the lock: this one must not
// play on that bankroll, and nothing of it is read or written. Runs once; later calls give
// the same answer.
int32_t bankroll_claim(int32_t shared_data);
// Claims the place (if that has not happened yet) and fills the accounts: the file's, or the
// defaults when it is missing or damaged, or when the place is another game's.
void load_bankroll(int32_t shared_data);
// Writes the accounts to the chosen place, whole beside the old file and renamed over it, so
// it is never left partly written; a failure is only noted. Does nothing before load_bankroll
// has run, so an aborted start-up never overwrites a stored bankroll.
void save_bankroll();
// At shutdown, after the last save: when it wrote nothing, tells the player once, with a
// message box, that this game's bankroll is lost.
void bankroll_report_unsaved(PlatWindow window);
// The checksum of the current accounts, in wrapping 32-bit arithmetic.
int32_t bankroll_checksum();
// The path chosen for this run ("slots.dat" before the choice).
const char* bankroll_path();
// Forgets the chosen path and releases the lock, as a fresh program has it (for game_reset).
void bankroll_reset();
