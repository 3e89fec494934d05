// Test hook of the animation player: the AVX-512 path of the 8-bit delta chunks, which it takes
// by itself on processors that have it, can be turned off (and on again) so that the tests and
// the fuzzer hold the other path to the same frames on such processors too.
#pragma once

// Takes the AVX-512 path where the processor has it (on) or never (off); returns whether the
// processor has it.
bool px_flic_wide_path(bool on);
