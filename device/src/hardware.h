// The handheld's hardware behind the device support and reader libraries: one device-wide
// state (shared_state.h), the module's power line logic and its stored defaults.
#pragma once

#include <cstdint>

#include "device/shared_state.h"
#include <skyetek.h>

namespace device::hw {

constexpr uint32_t kGpioLines = 8;
constexpr uint32_t kLeds = 8;
constexpr uint32_t kMaxTagsInField = 32;
constexpr uint32_t kMaxVersionText = 64;
constexpr uint32_t kModulePowerLine = 1;

// A numeric system parameter: its size as the module reports it (1 or 4 bytes), its current
// value (as that many bytes hold it) and the value the module was made with.
struct NumericParameter {
    uint32_t number;
    uint32_t size;
    uint32_t value;
    uint32_t factory;
};

struct FieldTag {
    uint32_t reads_before_answer;  // reads of the field this tag still stays silent for
    uint32_t length;
    char16_t id[SKYETEK_MAX_TAG_ID + 1];
};

constexpr uint32_t kNumericParameters = 7;
constexpr uint32_t kModuleFaults = 16;
constexpr uint32_t kCallNameChars = 40;

// A device-wide fault of one reader library call (device/rfid.h, InjectModuleFault).
struct ModuleFaultSlot {
    char call[kCallNameChars];  // empty: a free slot
    uint32_t any_parameter;
    uint32_t parameter;
    uint32_t status;
    int32_t remaining;          // kFailAlways: until cleared
};

struct Hardware {
    // Device support: pod register (pod present, revision 3.1), GPIO lines, LEDs, flash args.
    uint8_t pod_register = 0x6D;
    uint32_t gpio_level[kGpioLines] = {};
    uint32_t gpio_output[kGpioLines] = {};
    uint32_t led_status[kLeds] = {};
    uint32_t flash_has_region = 1;
    uint32_t flash_region = 1;

    // The RFID module. power_epoch counts power changes: a reader belongs to one epoch.
    uint32_t module_powered = 0;
    uint32_t power_on_tick = 0;
    uint32_t power_epoch = 0;
    uint32_t asleep = 0;
    uint32_t boot_ms = 300;
    char firmware[kMaxVersionText + 1] = "2.3.1";
    char hardware[kMaxVersionText + 1] = "UHF-M9 1.0";
    // Sleep, power level, then the frequency plan; made for region 1.
    NumericParameter numeric[kNumericParameters] = {
        {SKYETEK_PARAM_SLEEP, 1, 0, 0},
        {SKYETEK_PARAM_POWER_LEVEL, 1, 200, 200},
        {SKYETEK_PARAM_FREQ_LOW, 4, 902500000, 902500000},
        {SKYETEK_PARAM_FREQ_HIGH, 4, 927500000, 927500000},
        {SKYETEK_PARAM_CHANNEL_SPACING, 4, 500000, 500000},
        {SKYETEK_PARAM_REGION_53, 1, 1, 1},
        {SKYETEK_PARAM_REGION_55, 1, 0, 0},
    };
    uint32_t tag_count = 0;
    FieldTag tags[kMaxTagsInField] = {};
    ModuleFaultSlot faults[kModuleFaults] = {};

    // The built-in serial driver of "COM3:": whether it came up at the last boot, and the
    // process that has the port open (pid 0: none), which only it may use until it closes it.
    uint32_t serial_driver_up = 1;
    int32_t port_holder_pid = 0;
    uint64_t port_holder_start = 0;
};

SharedState<Hardware>& State();

NumericParameter* FindNumeric(Hardware& hw, uint32_t number);

// The value as `size` bytes hold it.
uint32_t Truncate(uint32_t value, uint32_t size);

// Powers the module on or off after a change of its GPIO line. Under the state's lock.
void ApplyPowerLine(Hardware& hw);

// True when the module is powered, booted and answering on the link for a reader made in
// `epoch` (awake or not).
bool ModuleReachable(const Hardware& hw, uint32_t epoch);

// The module's stored defaults, kept in the device directory ("rfid-module-defaults").
// Under the state's lock, which also serialises the file between processes.
bool LoadStoredDefault(uint32_t number, uint32_t* value);
bool StoreDefault(uint32_t number, uint32_t value);

}  // namespace device::hw
