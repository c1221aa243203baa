// Fuzz target: dialog templates. Any bytes as the RT_DIALOG resource 100 of the program, made
// into a dialog by CreateDialogParamW (parse, controls, layout), read back through automation,
// then destroyed.
#include <cstdint>
#include <cstring>
#include <vector>

#include <windows.h>

#include "hostce/automation.h"
#include "hostce/instruments.h"
#include "hostce/resources.h"
#include "support/fuzz_support.h"

namespace {

constexpr uint16_t kDialogId = 100;

void PutU16(std::vector<uint8_t>& out, uint16_t value) {
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

void PutU32(std::vector<uint8_t>& out, uint32_t value) {
    PutU16(out, uint16_t(value));
    PutU16(out, uint16_t(value >> 16));
}

// A 32-byte .res entry header with ordinal type and name.
void PutHeader(std::vector<uint8_t>& out, uint32_t data_size, uint16_t type, uint16_t name, uint16_t language) {
    PutU32(out, data_size);
    PutU32(out, 32);
    PutU16(out, 0xFFFF);
    PutU16(out, type);
    PutU16(out, 0xFFFF);
    PutU16(out, name);
    PutU32(out, 0);       // data version
    PutU16(out, 0x1030);  // memory flags
    PutU16(out, language);
    PutU32(out, 0);  // version
    PutU32(out, 0);  // characteristics
}

// A .res file with the template as its one dialog.
std::vector<uint8_t> ResFileWith(const uint8_t* data, size_t size) {
    std::vector<uint8_t> res;
    PutHeader(res, 0, 0, 0, 0);
    PutHeader(res, uint32_t(size), 5, kDialogId, 0x0409);
    res.insert(res.end(), data, data + size);
    res.shrink_to_fit();  // no slack after the template, so that a read past it is seen
    return res;
}

BOOL CALLBACK DialogProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::UseTemporaryDevice();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::RenewDeviceEvery(10000);
    static std::vector<uint8_t> registered;  // must outlive its registration
    std::vector<uint8_t> res = ResFileWith(data, size);
    FUZZ_EXPECT(hostce::RegisterMainResources(res.data(), res.size()));
    registered.swap(res);

    HWND dialog = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(kDialogId), nullptr, DialogProc, 0);
    if (!dialog) return 0;
    hostce::automation::ScreenJson();
    hostce::instruments::ScreenPicture();
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    FUZZ_EXPECT(DestroyWindow(dialog));
    return 0;
}
