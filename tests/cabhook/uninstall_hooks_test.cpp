// Uninstall_Init and Uninstall_Exit case by case: Tagwright's entry taken off the home screen
// wherever it stands, the driver switched off unless a reinstallation is under way, the reboot
// offered.
#include <pm.h>
#include <shlobj.h>

#include <array>

#include "cabhook_fixture.h"
#include "hostce/faults.h"
#include "hostce/registry_tools.h"
#include "hostce/shell.h"
#include "support/recorded_lines.h"

namespace cabhook_test {
namespace {

using testing_support::Bytes;
using testing_support::PutDword;
using testing_support::WideBytes;

constexpr char16_t kRebootQuestion[] = u"A reboot is required.  Do you want to reboot now?";

// An entry that fills the 520-byte read buffer with no terminator: the shortcut path, then
// more characters up to 260.
Bytes Unterminated() {
    std::u16string text(kShortcut);
    text.resize(260, u'x');
    return WideBytes(text, false);
}

// The same with its terminator: 522 bytes, more than the buffer takes.
Bytes TooLong() {
    Bytes bytes = Unterminated();
    bytes.insert(bytes.end(), {0, 0});
    return bytes;
}

using Entries = std::array<std::optional<Bytes>, 4>;  // App1..App4; none: no such value

Entries E(std::optional<Bytes> app1, std::optional<Bytes> app2, std::optional<Bytes> app3,
          std::optional<Bytes> app4) {
    return Entries{std::move(app1), std::move(app2), std::move(app3), std::move(app4)};
}

const std::optional<Bytes> kNone;
const Bytes kOurs = WideBytes(kShortcut);
const Bytes kOther = WideBytes(u"\\Windows\\Start Menu\\Programs\\Calendar.lnk");
const Bytes kOtherCase = WideBytes(u"\\windows\\start menu\\programs\\tagwright.lnk");
const Bytes kLonger = WideBytes(std::u16string(kShortcut) + u"x");
const Bytes kEmpty = WideBytes(u"");

TEST(UninstallExit, ClearsTheEntryWhereverItStandsAndSwitchesTheDriverOff) {
    // Each row: the entries App1..App4 before, "Enable" (absent: nullopt), whether reading it
    // fails, which key creation fails (-1 none; in call order 0 the home screen's, 1 Serial3)
    // and the answer to the reboot question; then the entries afterwards, the times the home
    // screen is signalled, "Enable" afterwards, whether the question is asked and whether the
    // device resets.
    const struct {
        const char* name;
        Entries entries;
        std::optional<uint32_t> enable;
        bool enable_unreadable;
        int failing_key;
        int answer;
        Entries after;
        unsigned signals;
        std::optional<uint32_t> enable_after;
        bool asked, reset;
    } rows[] = {
        {"App4, No", E(kOther, kOther, kNone, kOurs), 1, false, -1, IDNO, E(kOther, kOther, kNone, kEmpty), 2, 0, true,
         false},
        {"App1, Yes", E(kOurs, kNone, kNone, kNone), 1, false, -1, IDYES, E(kEmpty, kNone, kNone, kNone), 1, 0, true,
         true},
        {"App2 and App3, one signal each", E(kOther, kOurs, kOurs, kOther), 1, false, -1, IDNO,
         E(kOther, kEmpty, kEmpty, kOther), 3, 0, true, false},
        {"no entry of ours", E(kOther, kEmpty, kNone, kNone), 1, false, -1, IDNO, E(kOther, kEmpty, kNone, kNone), 1,
         0, true, false},
        {"case differs", E(kOtherCase, kNone, kNone, kNone), 1, false, -1, IDNO, E(kOtherCase, kNone, kNone, kNone),
         1, 0, true, false},
        {"longer, and unterminated filling the buffer", E(kLonger, Unterminated(), kNone, kNone), 1, false, -1, IDNO,
         E(kLonger, Unterminated(), kNone, kNone), 1, 0, true, false},
        {"too long to read", E(TooLong(), kNone, kNone, kOurs), 1, false, -1, IDNO, E(TooLong(), kNone, kNone, kEmpty),
         2, 0, true, false},
        {"reinstallation", E(kNone, kNone, kNone, kOurs), 2, false, -1, IDNO, E(kNone, kNone, kNone, kEmpty), 1, 2,
         false, false},
        {"unreadable Enable", E(kNone, kNone, kNone, kOurs), 2, true, -1, IDNO, E(kNone, kNone, kNone, kEmpty), 2, 0,
         true, false},
        {"driver off already", E(kNone, kNone, kNone, kOurs), std::nullopt, false, -1, IDNO,
         E(kNone, kNone, kNone, kEmpty), 2, 0, true, false},
        {"home screen key fails", E(kNone, kNone, kNone, kOurs), 1, false, 0, IDNO, E(kNone, kNone, kNone, kOurs), 1,
         0, true, false},
        {"Serial3 key fails", E(kNone, kNone, kNone, kOurs), 1, false, 1, IDYES, E(kNone, kNone, kNone, kEmpty), 1, 1,
         false, false},
    };
    for (const auto& row : rows) {
        HookCase hook(row.answer);
        for (size_t i = 0; i < 4; ++i) {
            if (!row.entries[i]) continue;
            std::u16string name = u"App" + std::u16string(1, char16_t(u'1' + i));
            testing_support::PutValue(HKEY_LOCAL_MACHINE, kAppsKey, name, REG_SZ, *row.entries[i]);
        }
        if (row.enable) PutDword(HKEY_LOCAL_MACHINE, kSerialKey, u"Enable", *row.enable);
        // The four entries are read first.
        if (row.enable_unreadable) hostce::InjectFault("RegQueryValueExW", ERROR_INVALID_DATA, 1, 4);
        if (row.failing_key >= 0) hostce::InjectFault("RegCreateKeyExW", ERROR_ACCESS_DENIED, 1, row.failing_key);

        codeUNINSTALL_EXIT result = codeUNINSTALL_EXIT_DONE;
        bool reset = HookCase::EndedByReset([&] { result = Hooks().uninstall_exit(kParent); });
        EXPECT_EQ(reset, row.reset) << row.name;
        EXPECT_EQ(result, codeUNINSTALL_EXIT_DONE) << row.name;

        for (size_t i = 0; i < 4; ++i) {
            std::u16string name = u"App" + std::u16string(1, char16_t(u'1' + i));
            auto value = testing_support::GetValue(HKEY_LOCAL_MACHINE, kAppsKey, name);
            const auto& expected = row.after[i];
            ASSERT_EQ(value.has_value(), expected.has_value()) << row.name << " App" << i + 1;
            if (value) {
                EXPECT_EQ(value->type, DWORD(REG_SZ)) << row.name << " App" << i + 1;
                EXPECT_EQ(value->data, *expected) << row.name << " App" << i + 1;
            }
        }
        EXPECT_EQ(hostce::registry::OpenKeyCount(), 0u) << "a key left open: " << row.name;
        EXPECT_EQ(hook.Signals(), row.signals) << row.name;
        EXPECT_EQ(Show(Dword(kSerialKey, u"Enable")), Show(row.enable_after)) << row.name;
        auto boxes = hostce::window::MessageBoxes();
        ASSERT_EQ(boxes.size(), row.asked ? 1u : 0u) << row.name;
        if (row.asked) {
            EXPECT_EQ(boxes[0].text, kRebootQuestion) << row.name;
            EXPECT_EQ(boxes[0].caption, u"Tagwright Uninstall") << row.name;
            EXPECT_EQ(boxes[0].style, UINT(MB_YESNO | MB_SETFOREGROUND)) << row.name;
            EXPECT_EQ(boxes[0].owner, nullptr) << row.name;
        }
        for (const auto& query : hostce::shell::FolderQueries()) {
            EXPECT_EQ(query.owner, kParent) << row.name;
            EXPECT_EQ(query.folder, CSIDL_PROGRAMS) << row.name;
            EXPECT_FALSE(query.create) << row.name;
        }
        EXPECT_TRUE(testing_support::DebugLines().empty()) << row.name;
    }
}

// The entry cleared is the one in the Programs folder that the shell names, not the fixed
// name that stands in when the shell cannot say.
TEST(UninstallExit, ClearsTheEntryInTheShellsProgramsFolder) {
    HookCase hook(IDNO);
    hostce::shell::SetSpecialFolder(CSIDL_PROGRAMS, u"\\Windows\\Programme");
    const Bytes ours = WideBytes(u"\\Windows\\Programme\\Tagwright.lnk");
    testing_support::PutValue(HKEY_LOCAL_MACHINE, kAppsKey, u"App1", REG_SZ, kOurs);
    testing_support::PutValue(HKEY_LOCAL_MACHINE, kAppsKey, u"App2", REG_SZ, ours);
    EXPECT_EQ(Hooks().uninstall_exit(kParent), codeUNINSTALL_EXIT_DONE);

    EXPECT_EQ(testing_support::GetValue(HKEY_LOCAL_MACHINE, kAppsKey, u"App1")->data, kOurs) << "the fallback's path";
    EXPECT_EQ(testing_support::GetValue(HKEY_LOCAL_MACHINE, kAppsKey, u"App2")->data, kEmpty);
    auto queries = hostce::shell::FolderQueries();
    ASSERT_FALSE(queries.empty());
    for (const auto& query : queries) {
        EXPECT_EQ(query.owner, kParent);
        EXPECT_EQ(query.folder, CSIDL_PROGRAMS);
        EXPECT_FALSE(query.create);
    }
}

TEST(UninstallInit, ContinuesAndTouchesNothing) {
    HookCase hook;
    hostce::registry::StartRecording();
    EXPECT_EQ(Hooks().uninstall_init(kParent, kInstallDir), codeUNINSTALL_INIT_CONTINUE);
    EXPECT_TRUE(hostce::registry::RecordedCalls().empty());
    EXPECT_TRUE(hostce::window::MessageBoxes().empty());
    EXPECT_EQ(hook.Signals(), 0u);
}

}  // namespace
}  // namespace cabhook_test
