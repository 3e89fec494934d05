#include "play/random.h"

namespace {

struct RandomState {
    uint32_t next;  // the generator's state; 1 until the first seed, as the C library has it
};
RandomState rng = {1};

}  // namespace

void random_seed(uint32_t seed) { rng.next = seed; }

int32_t random_next() {
    rng.next = rng.next * 1103515245u + 12345u;
    return static_cast<int32_t>((rng.next / 65536u) % 32768u);
}
