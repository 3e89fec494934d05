// The rows of the pay table that the help screen and the machine's glass show, from top to
// bottom. The pays in each row are not stored here: the pictures print what the game's rules
// (line_pays) pay for the row's shown payline.
#pragma once

#include <cstdint>

struct PayTableRow {
    // The payline the row pictures as three symbol tiles, or, for a row of words, one example
    // of the paylines the words describe.
    int32_t shown[3];
    const char* words;  // nullptr: the row shows its payline's symbols
    // The symbols each reel may show for a payline to belong to the row (bit s for symbol s);
    // a payline belongs to the first row that admits all three of its symbols.
    uint32_t admits;
};

constexpr int32_t PAY_TABLE_ROWS = 9;
extern const PayTableRow pay_table_rows[PAY_TABLE_ROWS];

// The row a payline of three symbols belongs to: the row that tells the player what it pays.
int32_t pay_table_row(int32_t p1, int32_t p2, int32_t p3);
