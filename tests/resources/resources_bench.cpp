// What opening a window costs in resources: the string table DLL's load at start, a page's
// texts, and a template's parse.
#include <benchmark/benchmark.h>

#include <windows.h>

#include "hostce/dialog_template.h"
#include "support/string_table.h"
#include "support/temp_device.h"

namespace {

void BM_LoadStringTableDll(benchmark::State& state) {
    testing_support::TempDevice device;
    testing_support::InstallStringTable();
    for (auto _ : state) {
        HMODULE dll = LoadLibraryExW(testing_support::kStringTableCePath, nullptr, LOAD_LIBRARY_AS_DATAFILE);
        if (!dll) {
            state.SkipWithError("LoadLibraryExW failed");
            break;
        }
        FreeLibrary(dll);
    }
}
BENCHMARK(BM_LoadStringTableDll)->Unit(benchmark::kMicrosecond);

// The 17 texts of the data format page, each into the 260-character scratch buffer.
void BM_LoadPageTexts(benchmark::State& state) {
    testing_support::TempDevice device;
    testing_support::InstallStringTable();
    HMODULE dll = LoadLibraryExW(testing_support::kStringTableCePath, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    WCHAR scratch[260];
    for (auto _ : state) {
        for (UINT id = 4095; id <= 4111; ++id) benchmark::DoNotOptimize(LoadStringW(dll, id, scratch, 260));
    }
    FreeLibrary(dll);
}
BENCHMARK(BM_LoadPageTexts)->Unit(benchmark::kMicrosecond);

void BM_ParseScanButtonPage(benchmark::State& state) {
    HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(1200), RT_DIALOG);
    const void* bytes = LockResource(LoadResource(nullptr, found));
    DWORD size = SizeofResource(nullptr, found);
    for (auto _ : state) {
        hostce::DialogTemplate t;
        benchmark::DoNotOptimize(hostce::ParseDialogTemplate(bytes, size, &t));
    }
}
BENCHMARK(BM_ParseScanButtonPage)->Unit(benchmark::kMicrosecond);

}  // namespace
