// The emulator's screen document (`screen`'s "screen": the programs with their window trees),
// read by the tests and benchmarks.
#pragma once

#include "json.h"

namespace emulator_test {

// The first window with this control id, depth first through every program's windows; null
// when there is none.
inline const emulator::Json* FindControl(const emulator::Json& screen, int id) {
    struct Search {
        static const emulator::Json* In(const emulator::Json& windows, int id) {
            for (const auto& w : windows.AsArray()) {
                if (w["id"].AsInt() == id) return &w;
                if (const emulator::Json* found = In(w["children"], id)) return found;
            }
            return nullptr;
        }
    };
    for (const auto& program : screen["programs"].AsArray())
        if (const emulator::Json* found = Search::In(program["windows"], id)) return found;
    return nullptr;
}

}  // namespace emulator_test
