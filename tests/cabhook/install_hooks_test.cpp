// Install_Init and Install_Exit case by case: the pod check, the question about the reboot,
// the hand-over in "Enable", the registrations, the reset and the start of Tagwright.
#include <pm.h>
#include <shlobj.h>

#include <algorithm>

#include "cabhook_fixture.h"
#include "hostce/faults.h"
#include "hostce/process.h"
#include "hostce/registry_tools.h"
#include "hostce/shell.h"
#include "support/recorded_lines.h"

namespace cabhook_test {
namespace {

using testing_support::Lines;
using testing_support::PutDword;

constexpr char16_t kNoPod[] = u"An RFID pod is not installed.  This application will not be installed.";
constexpr char16_t kQuestion[] =
    u"The Tagwright utility is about to be installed. A reboot will be required. Press\n'Yes' to reboot,\n'No' to "
    u"reboot later, or\n'Cancel' to cancel this installation.";
// No button identifier, and not 0 either, because HookCase already reads 0 as OK. The loop turns
// it into an injected MessageBoxW failure and never hands it to HookCase.
constexpr int kBoxFails = -1;

// The pod check comes before everything else: without a pod the result is a cancel even where
// "Enable" is 1. With a pod, a driver that is off leads to the question, and a driver that is on
// goes through without a box.
TEST(InstallInit, RefusesWithoutAPodAndAsksAboutTheRebootWhileTheDriverIsOff) {
    // Each row: what the handheld holds (pod register, whether reading it fails, the NAND_OS
    // key, "Enable" or absent, whether reading it fails, whether the Serial3 key fails), the
    // previously-installed flag and the answer to a box (kBoxFails: the box cannot be shown);
    // then the result, "Enable" afterwards, the box shown (none: nullptr), whether the done
    // mark is written and the debug lines.
    const struct {
        const char* name;
        uint8_t pod;
        bool pod_read_fails;
        bool nand_os;
        // Absent and 0 both count as off but are separate rows, because the value afterwards
        // differs: answering Yes leaves an absent value absent and a 0 at 0.
        std::optional<uint32_t> enable;
        bool enable_unreadable;
        bool key_fails;
        // Matters while the driver is on: "Enable" 1 stays 1 on a first installation but becomes
        // the reinstall mark 2 on a repeated one, and so does a 3 left by an earlier "reboot
        // later".
        BOOL previously;
        int answer;
        codeINSTALL_INIT result;
        // 3 records the answer No and 2 a reinstallation; Install_Exit later acts on these values.
        // The other rows expect what was there before, so they also catch a stray write.
        std::optional<uint32_t> enable_after;
        const char16_t* box;
        // True in exactly those rows that cancel while the NAND_OS key exists. A continuing
        // installation leaves the mark to Install_Exit.
        bool done_mark;
        Lines debug;
    } rows[] = {
        {"no pod", 0x00, false, true, 1, false, false, FALSE, IDOK, codeINSTALL_INIT_CANCEL, 1, kNoPod, true,
         {"RFID pod not found\r\n"}},
        {"register 0x80 and above", 0xED, false, true, std::nullopt, false, false, FALSE, IDOK,
         codeINSTALL_INIT_CANCEL, std::nullopt, kNoPod, true, {"RFID pod not found\r\n"}},
        {"register read fails", kPodRevision31, true, true, std::nullopt, false, false, FALSE, IDOK,
         codeINSTALL_INIT_CANCEL, std::nullopt, kNoPod, true, {"RFID pod not found\r\n"}},
        {"no pod, no NAND_OS key", 0x1D, false, false, std::nullopt, false, false, FALSE, IDOK,
         codeINSTALL_INIT_CANCEL, std::nullopt, kNoPod, false, {"RFID pod not found\r\n"}},
        // Bits 7..5 must read 011: a register with bit 5 or bit 6 clear is no pod.
        {"register 0x4D", 0x4D, false, true, std::nullopt, false, false, FALSE, IDOK, codeINSTALL_INIT_CANCEL,
         std::nullopt, kNoPod, true, {"RFID pod not found\r\n"}},
        {"register 0x2D", 0x2D, false, true, std::nullopt, false, false, FALSE, IDOK, codeINSTALL_INIT_CANCEL,
         std::nullopt, kNoPod, true, {"RFID pod not found\r\n"}},
        {"register 0x60, the lowest pod", 0x60, false, true, 1, false, false, FALSE, IDOK, codeINSTALL_INIT_CONTINUE,
         1, nullptr, false, {"Else...\r\n"}},
        {"driver off, Yes", kPodRevision31, false, true, std::nullopt, false, false, FALSE, IDYES,
         codeINSTALL_INIT_CONTINUE, std::nullopt, kQuestion, false, {}},
        {"driver 0, Yes", kPodRevision31, false, true, 0, false, false, TRUE, IDYES, codeINSTALL_INIT_CONTINUE, 0,
         kQuestion, false, {}},
        {"driver off, No", kPodRevision31, false, true, 0, false, false, FALSE, IDNO, codeINSTALL_INIT_CONTINUE, 3,
         kQuestion, false, {}},
        {"driver off, Cancel", kPodRevision31, false, true, std::nullopt, false, false, FALSE, IDCANCEL,
         codeINSTALL_INIT_CANCEL, std::nullopt, kQuestion, true, {}},
        {"driver off, the box fails", kPodRevision31, false, true, 0, false, false, FALSE, kBoxFails,
         codeINSTALL_INIT_CONTINUE, 0, nullptr, false, {}},
        {"unreadable Enable counts as off", kPodRevision31, false, true, 1, true, false, FALSE, IDNO,
         codeINSTALL_INIT_CONTINUE, 3, kQuestion, false, {}},
        {"driver on, first installation", kPodRevision31, false, true, 1, false, false, FALSE, IDOK,
         codeINSTALL_INIT_CONTINUE, 1, nullptr, false, {"Else...\r\n"}},
        {"driver on, previous installation", kPodRevision31, false, true, 1, false, false, TRUE, IDOK,
         codeINSTALL_INIT_CONTINUE, 2, nullptr, false, {}},
        {"reboot later, previous installation", kPodRevision31, false, true, 3, false, false, TRUE, IDOK,
         codeINSTALL_INIT_CONTINUE, 2, nullptr, false, {}},
        {"Serial3 key fails", kPodRevision31, false, true, std::nullopt, false, true, FALSE, IDYES,
         codeINSTALL_INIT_CONTINUE, std::nullopt, nullptr, false, {}},
    };
    for (const auto& row : rows) {
        // A fresh handheld per row, so no value, box or debug line carries over. For kBoxFails the
        // answer passed is 0, that is OK, and the failure itself comes from the fault set below.
        HookCase hook(row.answer == kBoxFails ? 0 : row.answer, row.nand_os);
        // Has to follow the HookCase constructor, which sets the register to a valid pod.
        device::support::SetPodRegister(row.pod);
        if (row.enable) PutDword(HKEY_LOCAL_MACHINE, kSerialKey, u"Enable", *row.enable);
        // Faults are set after the fixture has made the NAND_OS key and "Enable" is stored. The
        // constructor itself calls RegCreateKeyExW, so an earlier fault could strike the
        // preparation instead of the hook.
        if (row.pod_read_fails) hostce::InjectFault("CVGetI2CRegister");
        if (row.enable_unreadable) hostce::InjectFault("RegQueryValueExW", ERROR_INVALID_DATA);
        if (row.key_fails) hostce::InjectFault("RegCreateKeyExW", ERROR_ACCESS_DENIED);
        if (row.answer == kBoxFails) hostce::InjectFault("MessageBoxW");

        EXPECT_EQ(Hooks().install_init(kParent, TRUE, row.previously, kInstallDir), row.result) << row.name;

        // Show makes absent and 0 different strings and keeps a failure readable. Dword also
        // yields nothing for a value that is not a 4-byte REG_DWORD, so a number written with
        // another type fails here as "absent".
        EXPECT_EQ(Show(Dword(kSerialKey, u"Enable")), Show(row.enable_after)) << row.name;
        auto boxes = hostce::window::MessageBoxes();
        // ASSERT rather than EXPECT because boxes[0] is read next; a wrong count ends the whole
        // test, later rows included. A box that could not be shown is expected not to be listed.
        ASSERT_EQ(boxes.size(), row.box ? 1u : 0u) << row.name;
        if (row.box) {
            EXPECT_EQ(boxes[0].text, row.box) << row.name;
            EXPECT_EQ(boxes[0].caption, u"Tagwright Install") << row.name;
            UINT buttons = row.box == kNoPod ? MB_OK : MB_YESNOCANCEL;
            EXPECT_EQ(boxes[0].style, buttons | MB_SETFOREGROUND) << row.name;
            // The hook receives kParent but shows its boxes without an owner; MB_SETFOREGROUND is
            // what brings them to the front.
            EXPECT_EQ(boxes[0].owner, nullptr) << row.name;
        }
        EXPECT_EQ(Show(Dword(kNandKey, u"CVCabDone")), Show(row.done_mark ? std::optional<uint32_t>(1) : std::nullopt))
            << row.name;
        // The done mark goes into an existing NAND_OS key; the hook must not create the key just
        // to hold it.
        if (!row.nand_os) {
            EXPECT_FALSE(testing_support::KeyExists(HKEY_LOCAL_MACHINE, kNandKey)) << row.name;
        }
        // The refusal has to come before the Serial3 key is opened, since opening it with
        // RegCreateKeyExW would create it. Rows with a stored "Enable" are left out because the
        // test made the key itself.
        if (row.box == kNoPod && !row.enable) {
            EXPECT_FALSE(testing_support::KeyExists(HKEY_LOCAL_MACHINE, kSerialKey)) << "made without a pod: " << row.name;
        }
        EXPECT_EQ(hostce::registry::OpenKeyCount(), 0u) << "a key left open: " << row.name;
        EXPECT_LINES(testing_support::DebugLines(), row.debug, row.name);
        // Signalling the home screen, starting the program and requesting a reset belong to
        // Install_Exit, so none of them may happen here, whatever the row.
        EXPECT_EQ(hook.Signals(), 0u) << row.name;
        EXPECT_TRUE(hostce::ProcessStarts().empty()) << row.name;
        EXPECT_TRUE(hostce::power::SystemPowerRequests().empty()) << row.name;
    }
}

// What Install_Exit leaves: the serial driver's values, the home screen entry, the version.
struct Registered {
    std::optional<uint32_t> enable, altopen, done_mark;
    // Presence alone is kept here; Read checks the type and content itself whenever the value
    // exists.
    bool app4 = false, version = false;
};

// Call it after the hook, on a handheld with the default shell folders: it expects App4 to be
// kShortcut. The test that moves the folders therefore reads App4 on its own.
Registered Read() {
    Registered r;
    r.enable = Dword(kSerialKey, u"Enable");
    r.altopen = Dword(kSerialKey, u"AltOpen");
    r.done_mark = Dword(kNandKey, u"CVCabDone");
    auto app4 = testing_support::GetValue(HKEY_LOCAL_MACHINE, kAppsKey, u"App4");
    r.app4 = app4.has_value();
    if (app4) {
        EXPECT_EQ(app4->type, DWORD(REG_SZ));
        EXPECT_EQ(app4->data, testing_support::WideBytes(kShortcut)) << "App4, terminator included";
    }
    auto version = testing_support::GetValue(HKEY_LOCAL_MACHINE, kSettingsKey, u"Version");
    r.version = version.has_value();
    if (version) {
        EXPECT_EQ(version->type, DWORD(REG_SZ));
        // Five characters and the terminator, two bytes each: 6 * 2 = 12.
        EXPECT_EQ(version->data.size(), 12u);
        EXPECT_EQ(version->data, testing_support::WideBytes(u"1.0.3"));
    }
    return r;
}

// An "Enable" that is absent, 0 or unreadable leads to a reset; 1 and 2 lead to the signal and the
// start; 3 leads to the signal alone, as the user chose to reboot later. If the Serial3 key cannot
// be opened there is no reset, even with a stored 0.
TEST(InstallExit, SwitchesTheDriverOnRegistersAndThenResetsOrStartsTagwright) {
    // Each row: "Enable" before (absent: nullopt), whether reading it fails, which key
    // creation fails (-1 none; in call order 0 Serial3, 1 the home screen's, 2 the settings'),
    // the NAND_OS key, whether the folder queries fail and whether a reset returns; then
    // "Enable" and "AltOpen" afterwards, whether App4, the version and the done mark are there,
    // whether the reset is requested, whether the home screen is signalled and Tagwright
    // started, and the debug lines.
    const struct {
        const char* name;
        std::optional<uint32_t> enable;
        bool enable_unreadable;
        int failing_key;
        bool nand_os;
        bool folders_fail;
        bool reset_returns;
        // 1 and 1 in every row but the one where the Serial3 key fails: there the old 0 stays and
        // "AltOpen" is not written.
        std::optional<uint32_t> enable_after, altopen;
        // The rows that end in a reset still expect App4, the version and the done mark, so all
        // three must be written before the reset is requested. The signal and the start come after
        // it and happen only if the hook gets past that point.
        bool app4, version, done_mark, reset, signal, start;
        Lines debug;
    } rows[] = {
        {"driver off", std::nullopt, false, -1, true, false, false, 1, 1, true, true, true, true, false, false, {}},
        {"driver 0", 0, false, -1, true, false, false, 1, 1, true, true, true, true, false, false, {}},
        {"unreadable Enable counts as off", 2, true, -1, true, false, false, 1, 1, true, true, true, true, false,
         false, {}},
        {"a reset that returns", 0, false, -1, true, false, true, 1, 1, true, true, true, true, true, true,
         {"Should never get here!!!\r\n"}},
        {"driver on", 1, false, -1, true, false, false, 1, 1, true, true, true, false, true, true, {}},
        {"reinstall mark", 2, false, -1, true, false, false, 1, 1, true, true, true, false, true, true, {}},
        {"reboot later", 3, false, -1, true, false, false, 1, 1, true, true, true, false, true, false, {}},
        {"Serial3 key fails", 0, false, 0, true, false, false, 0, std::nullopt, true, true, true, false, true, true,
         {"ERROR opening(or creating) Serial3 registry key\r\n"}},
        {"home screen key fails", 1, false, 1, true, false, false, 1, 1, false, true, true, false, true, true, {}},
        {"settings key fails", 1, false, 2, true, false, false, 1, 1, true, false, true, false, true, true, {}},
        {"no NAND_OS key", 1, false, -1, false, false, false, 1, 1, true, true, false, false, true, true, {}},
        {"folder queries fail", 1, false, -1, true, true, false, 1, 1, true, true, true, false, true, true, {}},
    };
    for (const auto& row : rows) {
        HookCase hook(0, row.nand_os);
        if (row.enable) PutDword(HKEY_LOCAL_MACHINE, kSerialKey, u"Enable", *row.enable);
        if (row.enable_unreadable) hostce::InjectFault("RegQueryValueExW", ERROR_INVALID_DATA);
        // Fails one creation after letting failing_key of them through: with 2, the Serial3 and
        // home screen keys are made and the settings key is refused. Reordering the creations in
        // the hook would shift which row tests which key.
        if (row.failing_key >= 0) hostce::InjectFault("RegCreateKeyExW", ERROR_ACCESS_DENIED, 1, row.failing_key);
        // Fails every query, as the hook asks for two folders. The row still expects kShortcut and
        // kProgram, which are then the fallback names.
        if (row.folders_fail) hostce::InjectFault("SHGetSpecialFolderPath", 0, hostce::kFailAlways);
        // Replaces the throwing procedure from HookCase, so the request returns and the hook runs
        // on: debug line, one-second sleep, signal, start.
        if (row.reset_returns) hostce::power::SetResetProcedure(nullptr);

        // Starts after "Enable" is stored, so that the test's own write is not counted among the
        // hook's.
        hostce::registry::StartRecording();
        // Preset because a reset throws past the assignment below; the result comes from the hook
        // only in rows where it returns.
        codeINSTALL_EXIT result = codeINSTALL_EXIT_DONE;
        bool reset = HookCase::EndedByReset([&] { result = Hooks().install_exit(kParent, kInstallDir, 0, 0, 0, 0, 0); });
        auto calls = hostce::registry::RecordedCalls();
        // "Enable" is written only where it was not 1 already.
        bool enable_was_one = row.enable == 1u && !row.enable_unreadable;
        size_t enable_writes = size_t(std::count_if(calls.begin(), calls.end(), [](const auto& call) {
            return call.call == "RegSetValueExW" && call.value == "Enable";
        }));
        // The condition groups as (key failed or already 1) ? 0 : 1. A stored 2 or 3 is thus
        // rewritten to 1 once, and without the Serial3 key there is no write at all.
        EXPECT_EQ(enable_writes, row.failing_key == 0 || enable_was_one ? 0u : 1u) << row.name;
        EXPECT_EQ(hostce::registry::OpenKeyCount(), 0u) << "a key left open: " << row.name;
        // Separates a reset that was requested from one that ended the hook: in the "a reset that
        // returns" row the request is made but nothing is thrown.
        EXPECT_EQ(reset, row.reset && !row.reset_returns) << row.name;
        EXPECT_EQ(result, codeINSTALL_EXIT_DONE) << row.name;

        Registered r = Read();
        EXPECT_EQ(Show(r.enable), Show(row.enable_after)) << row.name;
        EXPECT_EQ(Show(r.altopen), Show(row.altopen)) << row.name;
        EXPECT_EQ(r.app4, row.app4) << row.name;
        EXPECT_EQ(r.version, row.version) << row.name;
        EXPECT_EQ(Show(r.done_mark), Show(row.done_mark ? std::optional<uint32_t>(1) : std::nullopt)) << row.name;

        auto requests = hostce::power::SystemPowerRequests();
        ASSERT_EQ(requests.size(), row.reset ? 1u : 0u) << row.name;
        if (row.reset) {
            EXPECT_EQ(requests[0].state, u"") << row.name;
            EXPECT_EQ(requests[0].state_flags, DWORD(POWER_STATE_RESET)) << row.name;
            EXPECT_EQ(requests[0].options, DWORD(POWER_FORCE)) << row.name;
        }
        // The clock is manual, so the sleep is recorded rather than waited for. It is expected
        // only after a reset request that came back.
        auto sleeps = hostce::clock::Sleeps();
        ASSERT_EQ(sleeps.size(), row.reset_returns ? 1u : 0u) << row.name;
        if (row.reset_returns) {
            EXPECT_EQ(sleeps[0].milliseconds, 1000u) << row.name;
        }
        EXPECT_EQ(hook.Signals(), row.signal ? 1u : 0u) << row.name;
        auto starts = hostce::ProcessStarts();
        ASSERT_EQ(starts.size(), row.start ? 1u : 0u) << row.name;
        if (row.start) {
            EXPECT_EQ(starts[0].image, kProgram) << row.name;
            EXPECT_EQ(starts[0].command_line, u"") << row.name;
        }
        // Sets no number of queries; the test of the shell's folders below fixes that at two.
        for (const auto& query : hostce::shell::FolderQueries()) {
            EXPECT_EQ(query.owner, kParent) << row.name;
            EXPECT_FALSE(query.create) << row.name;
        }
        EXPECT_LINES(testing_support::DebugLines(), row.debug, row.name);
        // Install_Exit asks nothing: even the reset goes ahead without a box.
        EXPECT_TRUE(hostce::window::MessageBoxes().empty()) << row.name;
    }
}

// The installation is complete whether or not the program starts: everything before the
// start stands as after a start, and nothing reports the failure.
TEST(InstallExit, AProgramThatCannotStartChangesNothing) {
    HookCase hook;
    // With the driver already on, the hook skips the reset and reaches the start.
    PutDword(HKEY_LOCAL_MACHINE, kSerialKey, u"Enable", 1);
    // Fails every attempt, so that the count of 1 checked below shows the hook does not try again.
    hostce::InjectFault("CreateProcessW", ERROR_NOT_ENOUGH_MEMORY, hostce::kFailAlways);
    // The five numbers are the installer's counts of failed items. They are nonzero here, and the
    // hook still reports done and registers everything.
    EXPECT_EQ(Hooks().install_exit(kParent, kInstallDir, 1, 2, 3, 4, 5), codeINSTALL_EXIT_DONE);
    EXPECT_EQ(hostce::FaultsFired("CreateProcessW"), 1);
    Registered r = Read();
    EXPECT_EQ(Show(r.enable), "1");
    EXPECT_EQ(Show(r.altopen), "1");
    EXPECT_TRUE(r.app4);
    EXPECT_TRUE(r.version);
    EXPECT_EQ(Show(r.done_mark), "1");
    EXPECT_EQ(hook.Signals(), 1u);
    EXPECT_TRUE(hostce::power::SystemPowerRequests().empty());
    auto starts = hostce::ProcessStarts();
    ASSERT_EQ(starts.size(), 1u);
    // A refused start is still listed, which shows that the hook did try.
    EXPECT_FALSE(starts[0].started);
    EXPECT_TRUE(hostce::window::MessageBoxes().empty());
    EXPECT_TRUE(testing_support::DebugLines().empty());
    EXPECT_EQ(hostce::registry::OpenKeyCount(), 0u);
}

// The shortcut and the program lie in the folders the shell names, asked for with the
// installer's window as owner; the fixed names are only the fallback.
TEST(InstallExit, TheShortcutAndTheProgramLieInTheShellsFolders) {
    HookCase hook;
    // German folder names that differ from the fallback, so a hook that used its fixed names would
    // be caught.
    hostce::shell::SetSpecialFolder(CSIDL_PROGRAMS, u"\\Windows\\Programme");
    hostce::shell::SetSpecialFolder(CSIDL_PROGRAM_FILES, u"\\Anwendungen");
    PutDword(HKEY_LOCAL_MACHINE, kSerialKey, u"Enable", 1);
    EXPECT_EQ(Hooks().install_exit(kParent, kInstallDir, 0, 0, 0, 0, 0), codeINSTALL_EXIT_DONE);

    auto app4 = testing_support::GetValue(HKEY_LOCAL_MACHINE, kAppsKey, u"App4");
    ASSERT_TRUE(app4.has_value());
    EXPECT_EQ(app4->data, testing_support::WideBytes(u"\\Windows\\Programme\\Tagwright.lnk"));
    auto starts = hostce::ProcessStarts();
    ASSERT_EQ(starts.size(), 1u);
    // The path is built from the shell's program folder, not from the install folder passed in,
    // which still says \Program Files\Tagwright.
    EXPECT_EQ(starts[0].image, u"\\Anwendungen\\Tagwright\\Tagwright.exe");
    auto queries = hostce::shell::FolderQueries();
    // One query for each path, the shortcut's folder first because App4 is registered before the
    // program is started.
    ASSERT_EQ(queries.size(), 2u);
    EXPECT_EQ(queries[0].folder, CSIDL_PROGRAMS);
    EXPECT_EQ(queries[1].folder, CSIDL_PROGRAM_FILES);
    for (const auto& query : queries) {
        EXPECT_EQ(query.owner, kParent);
        EXPECT_FALSE(query.create);
    }
}

TEST(DllEntry, TurnsThreadNotificationsOffOnProcessAttachOnly) {
    // An arbitrary value that is only handed through and compared, never used as a loaded module.
    HANDLE module = reinterpret_cast<HANDLE>(uintptr_t(0x7f120000));
    for (DWORD reason : {DLL_PROCESS_ATTACH, DLL_THREAD_ATTACH, DLL_THREAD_DETACH, DLL_PROCESS_DETACH})
        EXPECT_TRUE(Hooks().entry(module, reason, nullptr)) << reason;
    // Exactly one entry after four calls: the process attach adds the module, and the other three
    // reasons add nothing.
    EXPECT_EQ(hostce::ThreadCallsDisabledModules(), std::vector<HMODULE>{static_cast<HMODULE>(module)});
}

}  // namespace
}  // namespace cabhook_test
