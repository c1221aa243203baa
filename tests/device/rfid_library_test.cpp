// The reader library's side: the call record, ownership of what it hands out, injected
// faults and misreplies, and the serial link's cost.
#include <sys/wait.h>
#include <unistd.h>

#include <numeric>

#include "hostce/clock.h"
#include "hostce/faults.h"
#include "rfid_fixture.h"

namespace {

using device_test::ExpectCalls;
using device_test::OpenReader;

// Objects are numbered per kind in the order they are handed out. The version record is `data2`
// because the test's own allocation was `data1`. The reader and device were made in SetUp, whose
// calls are cleared from the record, yet they keep the names `rdr1` and `dev1`.
TEST_F(OpenReader, EveryCallIsRecordedWithItsArgumentsAndObjectsAreNamedInOrder) {
    device::rfid::PlaceTag(u"E200");
    SKYETEK_DATA* level = SkyeTek_AllocateData(1);
    level->bytes[0] = 0xA0;
    SkyeTek_SetSystemParameter(reader_, SKYETEK_PARAM_POWER_LEVEL, level);
    SkyeTek_FreeData(level);
    SKYETEK_DATA* version = nullptr;
    SkyeTek_GetSystemParameter(reader_, SKYETEK_PARAM_FIRMWARE, &version);
    LPWSTR text = SkyeTek_GetStringFromData(version);
    SkyeTek_FreeData(version);
    SkyeTek_FreeString(text);
    SKYETEK_TAG** tags = nullptr;
    USHORT count = 0;
    SkyeTek_GetTags(reader_, SKYETEK_ANY_TAG, &tags, &count);
    SkyeTek_FreeTags(reader_, tags, count);
    SkyeTek_FreeReader(reader_);
    SkyeTek_FreeDevice(device_);
    // The LED call belongs to another library but lands in the same record, so the order across
    // both libraries can be checked.
    CVSetLEDStatusEx(CV_LED_OFF, CV_LED_RFID);
    // Inputs are recorded and outputs are not: the bytes written show as hex `[A0]`, while a read
    // shows only its reader and parameter number.
    ExpectCalls({
        "SkyeTek_AllocateData(1)",
        "SkyeTek_SetSystemParameter(rdr1, 18, [A0])",
        "SkyeTek_FreeData(data1)",
        "SkyeTek_GetSystemParameter(rdr1, 1)",
        "SkyeTek_GetStringFromData(data2)",
        "SkyeTek_FreeData(data2)",
        "SkyeTek_FreeString(text1)",
        "SkyeTek_GetTags(rdr1, 0)",
        "SkyeTek_FreeTags(rdr1, tags1, 1)",
        "SkyeTek_FreeReader(rdr1)",
        "SkyeTek_FreeDevice(dev1)",
        "CVSetLEDStatusEx(0, 4)",
    });
    // Everything handed out has gone back by now, including the reader and device from SetUp, so
    // every kind of holding adds nothing to the sum.
    auto held = device::rfid::Holdings();
    EXPECT_EQ(held.devices + held.readers + held.records + held.texts + held.tagLists + held.misuses, 0);
}

TEST_F(OpenReader, TagListsGoBackWhateverBecameOfTheirReader) {
    device::rfid::PlaceTag(u"E200");
    SKYETEK_TAG** first = nullptr;
    SKYETEK_TAG** second = nullptr;
    USHORT count = 0;
    ASSERT_EQ(SkyeTek_GetTags(reader_, SKYETEK_ANY_TAG, &first, &count), SKYETEK_SUCCESS);
    // The wake overwrites `reader_`, so the old handle is kept to return the first list through
    // it.
    SKYETEK_READER old = reader_;
    ASSERT_EQ(SkyeTek_WakeReader(device_, &reader_), SKYETEK_SUCCESS);  // replaces the reader
    ASSERT_EQ(SkyeTek_GetTags(reader_, SKYETEK_ANY_TAG, &second, &count), SKYETEK_SUCCESS);
    SkyeTek_FreeReader(reader_);
    SkyeTek_FreeDevice(device_);
    device::support::DriveModulePower(false);

    // Both handles are dead here: the wake replaced `old`, and `reader_` was freed above. A tag
    // list is therefore owned apart from its reader, and returning it needs neither a live reader
    // nor a powered module.
    SkyeTek_FreeTags(old, first, 1);
    SkyeTek_FreeTags(reader_, second, 1);
    EXPECT_EQ(device::rfid::Holdings().tagLists, 0);
    EXPECT_EQ(device::rfid::Holdings().misuses, 0);
}

TEST_F(OpenReader, MisusesAreCountedNotCrashedOn) {
    device::rfid::PlaceTag(u"E200");
    SKYETEK_TAG** tags = nullptr;
    USHORT count = 0;
    ASSERT_EQ(SkyeTek_GetTags(reader_, SKYETEK_ANY_TAG, &tags, &count), SKYETEK_SUCCESS);
    // The wrong count is a misuse but still takes the list back. That is why the next call, with
    // the right count, is a misuse as well.
    SkyeTek_FreeTags(reader_, tags, 2);  // wrong count
    SkyeTek_FreeTags(reader_, tags, 1);  // twice
    SKYETEK_DATA* data = SkyeTek_AllocateData(1);
    SkyeTek_FreeData(data);
    SkyeTek_FreeData(data);
    SkyeTek_FreeDevice(device_);  // before its reader
    SkyeTek_FreeReader(reader_);  // died with the device
    // The five are the wrong count, the second list return, the second data free, the device freed
    // before its reader, and the reader freed after its device.
    EXPECT_EQ(device::rfid::Holdings().misuses, 5);
    EXPECT_EQ(device::rfid::Holdings().readers, 0);
}

TEST_F(OpenReader, InjectedFaultsFailWithTheArmedStatusAndHandOutNothing) {
    device::rfid::PlaceTag(u"E200");
    // These start as non-null markers that are never dereferenced, so a failing call has to clear
    // them to pass. `out`, `tags` and `count` below start non-empty for the same reason.
    SKYETEK_DEVICE dev = SKYETEK_DEVICE(1);
    SKYETEK_READER reader = SKYETEK_READER(1);
    SKYETEK_DATA* data = SkyeTek_AllocateData(1);
    // 100 is a valid value for parameter 18 and differs from its initial 200, so a write that
    // slipped through the fault would show.
    data->bytes[0] = 100;
    SKYETEK_DATA* out = data;
    SKYETEK_TAG** tags = reinterpret_cast<SKYETEK_TAG**>(data);
    USHORT count = 9;
    // call, how it is made; armed status 0 means the library's generic failure
    const struct {
        const char* call;
        uint32_t armed;
        // The lambdas capture by reference, so each row acts on the test's variables as they are
        // when the row runs, not when the table is built.
        std::function<SKYETEK_STATUS()> make;
        std::function<bool()> handedOutNothing;
    } rows[] = {
        {"SkyeTek_CreateDevice", 0, [&] { return SkyeTek_CreateDevice(u"COM3:", &dev); }, [&] { return !dev; }},
        {"SkyeTek_SetSerialOptions", 9, [&] { return SkyeTek_SetSerialOptions(device_, &device_test::kSerial); },
         [] { return true; }},
        {"SkyeTek_CreateReader", 0, [&] { return SkyeTek_CreateReader(device_, &reader); }, [&] { return !reader; }},
        {"SkyeTek_WakeReader", 7, [&] { return SkyeTek_WakeReader(device_, &reader_); }, [] { return true; }},
        {"SkyeTek_GetSystemParameter", 0, [&] { return SkyeTek_GetSystemParameter(reader_, 18, &out); },
         [&] { return !out; }},
        {"SkyeTek_SetSystemParameter", 4, [&] { return SkyeTek_SetSystemParameter(reader_, 18, data); },
         [] { return device::rfid::Parameter(18) == std::vector<uint8_t>{200}; }},
        {"SkyeTek_SetDefaultSystemParameter", 0, [&] { return SkyeTek_SetDefaultSystemParameter(reader_, 18, data); },
         [] { return !device::rfid::StoredDefault(18); }},
        {"SkyeTek_GetTags", 3, [&] { return SkyeTek_GetTags(reader_, 0, &tags, &count); },
         [&] { return !tags && count == 0; }},
    };
    // Rows share the fixture's reader and run in order. The failed wake in the fourth row must
    // leave `reader_` usable for the parameter and tag calls after it.
    for (const auto& row : rows) {
        hostce::InjectFault(row.call, row.armed);
        device::ClearLibraryCalls();
        EXPECT_EQ(row.make(), row.armed ? SKYETEK_STATUS(row.armed) : SKYETEK_FAILURE) << row.call;
        // This has to follow `make()`, since it inspects what the failed call left behind.
        EXPECT_TRUE(row.handedOutNothing()) << row.call;
        EXPECT_EQ(device::LibraryCalls().size(), 1u) << row.call << " is recorded once";
        // The fixture already holds the port, so a device creation would not succeed here anyway;
        // the count shows that the fault itself fired.
        EXPECT_EQ(hostce::FaultsFired(row.call), 1) << row.call;
    }
    hostce::InjectFault("SkyeTek_AllocateData");
    EXPECT_EQ(SkyeTek_AllocateData(1), nullptr);
    hostce::InjectFault("SkyeTek_GetStringFromData");
    EXPECT_EQ(SkyeTek_GetStringFromData(data), nullptr);
    // `data` still points to the record, although the faulted read set `out`, its copy, to null.
    SkyeTek_FreeData(data);
    EXPECT_EQ(device::rfid::Holdings().records, 0);
}

// Device-wide faults, armed by another process as the emulator arms them for a running
// program: once or until cleared, for one parameter or any.
TEST_F(OpenReader, DeviceWideFaultsReachThisProcessOnceOrUntilCleared) {
    using device::rfid::ModuleFault;
    // Arming in a forked child shows that these faults live outside process memory: a change to
    // the child's own variables would never reach the parent.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The first fault fires once for any parameter and returns a timeout. The second hits only
        // the sleep parameter, lasts until cleared, and its status 0 comes back as the generic
        // failure.
        bool armed = device::rfid::InjectModuleFault(ModuleFault{"SkyeTek_GetTags", std::nullopt, SKYETEK_TIMEOUT, 1}) &&
                     device::rfid::InjectModuleFault(
                         ModuleFault{"SkyeTek_SetSystemParameter", SKYETEK_PARAM_SLEEP, 0, hostce::kFailAlways});
        // `_exit` skips exit handlers and stdio flushing, so the child does not run the test
        // program's shutdown or print its buffered output a second time.
        _exit(armed ? 0 : 1);
    }
    int status = 0;
    // Waiting for the child first makes sure that both faults are armed before the calls below.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(device::rfid::ModuleFaults().size(), 2u);

    SKYETEK_TAG** tags = nullptr;
    USHORT count = 0;
    EXPECT_EQ(SkyeTek_GetTags(reader_, 0, &tags, &count), SKYETEK_TIMEOUT) << "armed once";
    EXPECT_EQ(SkyeTek_GetTags(reader_, 0, &tags, &count), SKYETEK_SUCCESS) << "spent";
    SKYETEK_DATA* data = SkyeTek_AllocateData(1);
    data->bytes[0] = 1;
    // Three failures in a row show that this fault is not used up by firing.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(SkyeTek_SetSystemParameter(reader_, SKYETEK_PARAM_SLEEP, data), SKYETEK_FAILURE) << "call " << i;
    data->bytes[0] = 100;
    EXPECT_EQ(SkyeTek_SetSystemParameter(reader_, SKYETEK_PARAM_POWER_LEVEL, data), SKYETEK_SUCCESS)
        << "another parameter";
    // The one-shot fault leaves the list once spent, so only the lasting one remains.
    ASSERT_EQ(device::rfid::ModuleFaults().size(), 1u);
    EXPECT_EQ(device::rfid::ModuleFaults()[0].parameter, std::optional<uint32_t>(SKYETEK_PARAM_SLEEP));
    device::rfid::ClearModuleFaults();
    data->bytes[0] = 1;
    // The write now gets through and puts the module to sleep; what follows uses only library
    // calls that need no reply from it.
    EXPECT_EQ(SkyeTek_SetSystemParameter(reader_, SKYETEK_PARAM_SLEEP, data), SKYETEK_SUCCESS);

    // AllocateData has no status to return, so the fault shows as a null pointer.
    ASSERT_TRUE(device::rfid::InjectModuleFault(ModuleFault{"SkyeTek_AllocateData", std::nullopt, 0, 1}));
    EXPECT_EQ(SkyeTek_AllocateData(1), nullptr);
    SkyeTek_FreeData(data);
    EXPECT_EQ(device::rfid::Holdings().records, 0);
}

TEST_F(OpenReader, MisrepliesReportSuccessWithoutTheGoods) {
    using device::rfid::Misreply;
    device::rfid::PlaceTag(u"E200");
    device::rfid::PlaceTag(u"E201");

    // The call claims success but gives no reader, the case in which a caller that checks only the
    // status would go on with null.
    device::rfid::InjectMisreply("SkyeTek_CreateReader", Misreply::kNoOutput);
    SKYETEK_READER reader = nullptr;
    EXPECT_EQ(SkyeTek_CreateReader(device_, &reader), SKYETEK_SUCCESS);
    EXPECT_EQ(reader, nullptr);

    device::rfid::InjectMisreply("SkyeTek_GetSystemParameter", Misreply::kNoOutput);
    SKYETEK_STATUS status = 0;
    EXPECT_TRUE(Read(SKYETEK_PARAM_SLEEP, &status).empty());
    EXPECT_EQ(status, SKYETEK_SUCCESS);

    device::rfid::InjectMisreply("SkyeTek_GetTags", Misreply::kNoOutput);
    SKYETEK_TAG** tags = nullptr;
    USHORT count = 0;
    EXPECT_EQ(SkyeTek_GetTags(reader_, 0, &tags, &count), SKYETEK_SUCCESS);
    EXPECT_EQ(tags, nullptr);
    // The count still reports both tags although the list is null, so a caller cannot take a
    // non-zero count as proof of a list.
    EXPECT_EQ(count, 2);

    device::rfid::InjectMisreply("SkyeTek_GetTags", Misreply::kNoFirstTag);
    ASSERT_EQ(SkyeTek_GetTags(reader_, 0, &tags, &count), SKYETEK_SUCCESS);
    ASSERT_NE(tags, nullptr);
    EXPECT_EQ(tags[0], nullptr);
    EXPECT_EQ(std::u16string(tags[1]->id), u"E201");
    // The list goes back with its full count of 2, null first entry included; a different count
    // would be a misuse.
    SkyeTek_FreeTags(reader_, tags, count);

    device::rfid::InjectMisreply("SkyeTek_GetStringFromData", Misreply::kNoOutput);
    SKYETEK_DATA* data = SkyeTek_AllocateData(1);
    EXPECT_EQ(SkyeTek_GetStringFromData(data), nullptr);
    SkyeTek_FreeData(data);

    // Each misreply was armed once: the next calls behave.
    EXPECT_EQ(Read(SKYETEK_PARAM_SLEEP), std::vector<uint8_t>{0});
    // Output that was withheld must not stay on the books either, or a caller that got null would
    // appear to leak it.
    auto held = device::rfid::Holdings();
    EXPECT_EQ(held.records + held.tagLists + held.texts + held.misuses, 0);

    // A device handed out as none leaves the port free.
    Close();
    // Close has released the port, so the creation after this one can succeed only if the
    // misreplied one did not keep it.
    device::rfid::InjectMisreply("SkyeTek_CreateDevice", Misreply::kNoOutput);
    SKYETEK_DEVICE dev = nullptr;
    EXPECT_EQ(SkyeTek_CreateDevice(u"COM3:", &dev), SKYETEK_SUCCESS);
    EXPECT_EQ(dev, nullptr);
    EXPECT_EQ(SkyeTek_CreateDevice(u"COM3:", &dev), SKYETEK_SUCCESS);
    SkyeTek_FreeDevice(dev);
}

TEST_F(OpenReader, ScriptedParameterAnswersOverrideTheModule) {
    // bytes answered (sizes the module never reports, and a module that did not wake)
    const std::vector<uint8_t> rows[] = {{}, {0x12, 0x34}, {1}, {1, 2, 3, 4, 5}};
    // The lengths 0, 2 and 5 exercise a caller's size handling, while `{1}` has a normal size but
    // says that the module is still asleep.
    for (const auto& bytes : rows) {
        device::rfid::InjectParameterAnswer(SKYETEK_PARAM_SLEEP, bytes);
        SKYETEK_STATUS status = 0;
        EXPECT_EQ(Read(SKYETEK_PARAM_SLEEP, &status), bytes) << bytes.size() << " bytes";
        EXPECT_EQ(status, SKYETEK_SUCCESS);
        // The scripted answer is used up, and the module's own value, 0 for awake, shows again.
        EXPECT_EQ(Read(SKYETEK_PARAM_SLEEP), std::vector<uint8_t>{0}) << "only once";
    }
}

TEST_F(OpenReader, EachCallCostsItsFramesAtTheLinksSpeed) {
    // Switched on only after SetUp has opened the reader, so opening adds no link time to the
    // total.
    device::rfid::SetLinkModel(true);
    hostce::clock::SetManual(true);
    ASSERT_TRUE(device::rfid::PlaceTag(std::u16string(24, u'A')));
    // Bytes are counted even while the link model is off, so those from SetUp have to be
    // subtracted.
    uint64_t start = device::rfid::Link().bytes;
    // call, command + reply bytes: 6-byte frames, a status byte in every reply
    const struct {
        const char* call;
        std::function<void()> make;
        uint64_t bytes;
    } rows[] = {
        {"GetTags, one 24-character tag", [&] { ReadTags(); }, (6 + 1) + (6 + 1 + 1 + 2 + 24)},
        {"GetSystemParameter 49", [&] { Read(49); }, (6 + 2) + (6 + 1 + 4)},
        {"SetSystemParameter 18", [&] { Write(18, {100}); }, (6 + 3 + 1) + (6 + 1)},
        {"WakeReader", [&] { SkyeTek_WakeReader(device_, &reader_); }, 6 + (6 + 1)},
        {"AllocateData and FreeData", [&] { SkyeTek_FreeData(SkyeTek_AllocateData(4)); }, 0},
    };
    // The Read, Write and ReadTags helpers also allocate or free records and lists. That adds no
    // bytes, as the last row shows, so each row measures the module call alone.
    for (const auto& row : rows) {
        uint64_t before = device::rfid::Link().bytes;
        row.make();
        EXPECT_EQ(device::rfid::Link().bytes - before, row.bytes) << row.call;
    }
    // 10 bits a byte at 38400 baud; fractions of a millisecond carry over to the next call.
    uint64_t bytes = device::rfid::Link().bytes - start;
    uint64_t slept = hostce::clock::TotalSleptMs();
    // The rows come to 41 + 19 + 17 + 13 + 0 = 90 bytes, and 900000 / 38400 gives 23 ms. Rounding
    // each call down by itself would give 10 + 4 + 4 + 3 = 21, so this fails if the fractions are
    // dropped.
    EXPECT_EQ(slept, bytes * 10 * 1000 / 38400);
}

TEST_F(OpenReader, AnUnansweredCallCostsItsCommandAndTheReplyTimeout) {
    device::rfid::SetLinkModel(true);
    hostce::clock::SetManual(true);
    device::support::DriveModulePower(false);
    // Cleared after the power is cut, so that only the wait of the unanswered call is counted.
    hostce::clock::ClearSleeps();
    ReadTags();
    auto sleeps = hostce::clock::Sleeps();
    ASSERT_EQ(sleeps.size(), 1u);
    // The 7 command bytes take 70000 / 38400, which rounds down to 1 ms, and they are slept
    // together with the timeout as a single wait.
    EXPECT_EQ(sleeps[0].milliseconds, device::rfid::kReplyTimeoutMs + (6 + 1) * 10 * 1000 / 38400);
    EXPECT_EQ(device::rfid::Link().timeouts, 1u);
}

TEST_F(OpenReader, WithTheLinkModelOffNothingSleeps) {
    device::rfid::PlaceTag(u"E200");
    hostce::clock::SetManual(true);
    ReadTags();
    Read(SKYETEK_PARAM_SLEEP);
    device::support::DriveModulePower(false);
    // An unpowered read would normally wait for the reply timeout; with the model off, even that
    // wait is skipped.
    ReadTags();
    EXPECT_TRUE(hostce::clock::Sleeps().empty());
    EXPECT_GT(device::rfid::Link().bytes, 0u);
}

}  // namespace
