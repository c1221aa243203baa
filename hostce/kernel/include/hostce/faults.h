// Fault injection: a test makes a named platform call fail, once, n times or always.
//
// The name is the call's own ("RegOpenKeyExW", "CreateEventW", "SkyeTek_GetTags", ...).
// Each instrumented call asks ShouldFail(name) on entry; when a fault is armed it fails the
// way the platform would, with the armed error code (for calls that report one). Faults are
// per process and cleared by ResetHostState (and ClearFaults). Thread-safe.
//
// A program started as its own process (through hostce_winmain) arms, before WinMain, the
// faults named in the environment variable TAGWRIGHT_FAULTS: "Call[:error][,Call[:error]...]",
// each failing always, e.g. TAGWRIGHT_FAULTS="CreateEventW" or "RegOpenKeyExW:2".
#pragma once

#include <cstdint>
#include <string>

namespace hostce {

constexpr int kFailAlways = -1;

struct Fault {
    uint32_t error = 0;   // the error code or status the failing call reports (0: the call's usual one)
    int remaining = 0;    // calls still to fail; kFailAlways for every call
    int skip = 0;         // calls to let through before the first failure
};

// Arms a fault: the call `name` fails `times` times (or always) after `skip` successful calls.
void InjectFault(const std::string& name, uint32_t error = 0, int times = 1, int skip = 0);
void ClearFault(const std::string& name);
void ClearFaults();

// Consumes one armed failure of `name`. True when this call must fail; *error then holds the
// armed code (0 when the test left it to the call).
bool ShouldFail(const char* name, uint32_t* error = nullptr);

// How many times `name` was failed by injection so far.
int FaultsFired(const std::string& name);

}  // namespace hostce
