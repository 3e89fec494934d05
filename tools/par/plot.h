// The picture of a session's net result: one panel per bet with the simulated sessions (the
// real spin code) as bars and the exact distribution for independent stops as a line.
#pragma once

#include <string>

#include "tools/par/par.h"

// Writes FILE.svg or FILE.png (by the name's ending); false with a message on failure.
bool write_session_plot(const std::string& path, const Simulation& sim, int64_t car_value,
                        std::string* error);
