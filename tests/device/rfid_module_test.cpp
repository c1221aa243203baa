// The simulated module's behaviour: power, boot, sleep and wake, parameters, stored defaults,
// tags in the field.
#include <cstdio>
#include <memory>
#include <string>
#include <sys/wait.h>

#include "hostce/clock.h"
#include "hostce/utf.h"
#include "rfid_fixture.h"

namespace {

using device_test::kSerial;
using device_test::OpenReader;

// Runs the helper process on this test's device; its standard output, and its exit status.
std::string RunChild(const std::string& args, int* exitStatus) {
    // popen hands the line to the shell, which splits `args` into words. The pointer's deleter
    // closes the pipe if the function is left early, for example by an exception while the output
    // grows.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen((std::string(DEVICE_CHILD) + " " + args).c_str(), "r"), pclose);
    std::string out;
    char buffer[256];
    while (pipe && fgets(buffer, sizeof buffer, pipe.get())) out += buffer;
    // `release()` gives up ownership so that the pipe is closed exactly once, here, where the
    // status can be kept. If popen failed, -1 is passed on, and the caller gets -1 just as for a
    // child that did not exit normally.
    int status = pipe ? pclose(pipe.release()) : -1;
    *exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

TEST(ModulePower, NoReaderWithoutPowerNorBeforeBootAndOnlyOnCom3) {
    device::rfid::SetLinkModel(false);
    // The boot time is not set to 0 here, so the default 300 ms applies and the Sleep calls below
    // step through it.
    hostce::clock::SetManual(true);
    SKYETEK_DEVICE dev = nullptr;
    SKYETEK_READER reader = nullptr;
    ASSERT_EQ(SkyeTek_CreateDevice(u"COM3:", &dev), SKYETEK_SUCCESS);
    ASSERT_EQ(SkyeTek_SetSerialOptions(dev, &kSerial), SKYETEK_SUCCESS);

    EXPECT_EQ(SkyeTek_CreateReader(dev, &reader), SKYETEK_TIMEOUT) << "unpowered";
    EXPECT_EQ(reader, nullptr);

    // The line powers the module only as a driven-high output.
    CVSetGPIO(1, CV_GPIO_MODULE_POWER);
    // Setting the level alone is not enough: the line is not an output yet. The direction change
    // that follows powers the module and starts its boot.
    EXPECT_FALSE(device::rfid::Powered());
    CVSetGPIODirection(CV_GPIO_OUTPUT, CV_GPIO_MODULE_POWER);
    EXPECT_TRUE(device::rfid::Powered());

    // 299 ms is refused and one more is accepted, so the module answers from exactly 300 ms on.
    // With the link model off, the refused call adds no time of its own.
    Sleep(299);
    EXPECT_EQ(SkyeTek_CreateReader(dev, &reader), SKYETEK_TIMEOUT) << "still booting";
    Sleep(1);
    EXPECT_EQ(SkyeTek_CreateReader(dev, &reader), SKYETEK_SUCCESS);
    EXPECT_NE(reader, nullptr);
    SkyeTek_FreeReader(reader);
    SkyeTek_FreeDevice(dev);
}

TEST(ModulePower, DeviceOpensOnlyOnTheModulesPort) {
    // port, status
    const struct {
        const char16_t* port;
        SKYETEK_STATUS status;
    } rows[] = {{u"COM3:", SKYETEK_SUCCESS}, {u"com3:", SKYETEK_SUCCESS}, {u"COM1:", SKYETEK_PORT_ERROR},
                {u"COM3", SKYETEK_PORT_ERROR}, {u"", SKYETEK_PORT_ERROR}};
    for (const auto& row : rows) {
        // Starts as a non-null marker, so a refused port has to set the handle to null.
        SKYETEK_DEVICE dev = SKYETEK_DEVICE(1);
        EXPECT_EQ(SkyeTek_CreateDevice(row.port, &dev), row.status) << hostce::ToUtf8(row.port);
        EXPECT_EQ(dev != nullptr, row.status == SKYETEK_SUCCESS) << hostce::ToUtf8(row.port);
        // The port can be held by one open at a time; without this the `com3:` row would fail
        // after the `COM3:` row.
        SkyeTek_FreeDevice(dev);
    }
}

TEST(ModulePower, OnlyTheModulesSerialSettingsReachIt) {
    device::rfid::SetLinkModel(false);
    device::rfid::SetBootTime(0);
    device::support::DriveModulePower(true);
    // baud, data bits, stop bits, parity; accepted
    const struct {
        SKYETEK_SERIAL_SETTINGS settings;
        bool accepted;
    } rows[] = {{{38400, 8, 1, 0}, true}, {{9600, 8, 1, 0}, false}, {{38400, 7, 1, 0}, false},
                {{38400, 8, 2, 0}, false}, {{38400, 8, 1, 1}, false}};
    for (const auto& row : rows) {
        const auto& s = row.settings;
        // Labels a failure with the row's settings, such as `38400/7/1/0`.
        std::string name = std::to_string(s.baudRate) + "/" + std::to_string(s.dataBits) + "/" +
                           std::to_string(s.stopBits) + "/" + std::to_string(s.parity);
        SKYETEK_DEVICE dev = nullptr;
        SKYETEK_READER reader = nullptr;
        ASSERT_EQ(SkyeTek_CreateDevice(u"COM3:", &dev), SKYETEK_SUCCESS);
        EXPECT_EQ(SkyeTek_SetSerialOptions(dev, &s), row.accepted ? SKYETEK_SUCCESS : SKYETEK_INVALID_ARGUMENT) << name;
        // The refusal shows twice: the settings call reports an invalid argument, and creating a
        // reader then times out because the module cannot be reached.
        EXPECT_EQ(SkyeTek_CreateReader(dev, &reader), row.accepted ? SKYETEK_SUCCESS : SKYETEK_TIMEOUT) << name;
        SkyeTek_FreeReader(reader);
        // Freed in every pass, since the next row opens the same port.
        SkyeTek_FreeDevice(dev);
    }
}

TEST_F(OpenReader, CuttingThePowerLosesTheReaderAndTheSleepState) {
    ASSERT_EQ(Write(SKYETEK_PARAM_SLEEP, {1}), SKYETEK_SUCCESS);
    ASSERT_TRUE(device::rfid::Asleep());
    // SetUp made the boot time 0, so the module is ready again as soon as the line goes back up.
    PowerCycle();
    EXPECT_FALSE(device::rfid::Asleep()) << "a module comes up awake";

    SKYETEK_STATUS status = 0;
    Read(SKYETEK_PARAM_SLEEP, &status);
    // A reader from before the cut times out, unlike one replaced by a wake, which is reported as
    // an invalid handle.
    EXPECT_EQ(status, SKYETEK_TIMEOUT) << "a reader made before the power cut";
    SKYETEK_READER old = reader_;
    // The module is awake and powered, yet a wake cannot revive the connection; only a newly
    // created reader can.
    EXPECT_EQ(SkyeTek_WakeReader(device_, &reader_), SKYETEK_TIMEOUT);
    EXPECT_EQ(reader_, old) << "a failed wake leaves the handle";

    SkyeTek_FreeReader(reader_);
    // The device handle outlives the power cut, so the port need not be opened again.
    ASSERT_EQ(SkyeTek_CreateReader(device_, &reader_), SKYETEK_SUCCESS);
    EXPECT_EQ(Read(SKYETEK_PARAM_SLEEP, &status), std::vector<uint8_t>{0});
    EXPECT_EQ(status, SKYETEK_SUCCESS);
}

TEST_F(OpenReader, AsleepTheModuleAnswersNothingButAWake) {
    device::rfid::PlaceTag(u"E200");
    ASSERT_EQ(Write(SKYETEK_PARAM_SLEEP, {1}), SKYETEK_SUCCESS);

    SKYETEK_STATUS status = 0;
    // A tag is in the field, so the empty result comes from the sleeping module and not from an
    // empty field.
    EXPECT_TRUE(ReadTags(&status).empty());
    EXPECT_EQ(status, SKYETEK_TIMEOUT) << "tags";
    // Reading parameter 12 cannot tell that the module is asleep by its value: asleep, it does not
    // answer at all, and only the timeout shows it.
    Read(SKYETEK_PARAM_SLEEP, &status);
    EXPECT_EQ(status, SKYETEK_TIMEOUT) << "parameter 12";
    EXPECT_EQ(Write(SKYETEK_PARAM_POWER_LEVEL, {100}), SKYETEK_TIMEOUT) << "parameter write";

    SKYETEK_READER before = reader_;
    // The wake writes the new handle into `reader_`, so callers must drop every copy of the old
    // one.
    ASSERT_EQ(SkyeTek_WakeReader(device_, &reader_), SKYETEK_SUCCESS);
    EXPECT_NE(reader_, before) << "the wake hands back a new reader";
    SKYETEK_READER replaced = before;
    SKYETEK_TAG** tags = nullptr;
    USHORT count = 0;
    // The old handle is refused as invalid although the module is awake, which tells it apart from
    // the timeouts above.
    EXPECT_EQ(SkyeTek_GetTags(replaced, 0, &tags, &count), SKYETEK_INVALID_HANDLE) << "the replaced handle";
    EXPECT_EQ(Read(SKYETEK_PARAM_SLEEP, &status), std::vector<uint8_t>{0});
    EXPECT_EQ(ReadTags(), std::vector<std::u16string>{u"E200"});
}

TEST_F(OpenReader, WakeCanKeepTheReaderHandle) {
    // Must be set before the wake, which by default hands back a new reader.
    device::rfid::SetWakeReplacesReader(false);
    ASSERT_EQ(Write(SKYETEK_PARAM_SLEEP, {1}), SKYETEK_SUCCESS);
    SKYETEK_READER before = reader_;
    ASSERT_EQ(SkyeTek_WakeReader(device_, &reader_), SKYETEK_SUCCESS);
    EXPECT_EQ(reader_, before);
    EXPECT_FALSE(device::rfid::Asleep());
}

TEST_F(OpenReader, ParametersAreReportedWithTheModulesSizes) {
    // The texts are set here so that parameters 1 and 2 have known bytes to compare with.
    device::rfid::SetVersionTexts("2.3.1", "UHF-M9 1.0");
    // parameter, bytes as reported
    const struct {
        DWORD number;
        std::vector<uint8_t> bytes;
    } rows[] = {
        {1, {'2', '.', '3', '.', '1'}},
        {2, {'U', 'H', 'F', '-', 'M', '9', ' ', '1', '.', '0'}},
        {12, {0}},
        {18, {200}},
        {49, {0x35, 0xCB, 0x0E, 0xA0}},  // 902500000
        {50, {0x37, 0x48, 0x86, 0xE0}},  // 927500000
        {52, {0x00, 0x07, 0xA1, 0x20}},  // 500000
        {53, {1}},
        {55, {0}},
    };
    // Numbers are reported high byte first: 902500000 is 0x35CB0EA0 and arrives as 35 CB 0E A0.
    for (const auto& row : rows) {
        SKYETEK_STATUS status = 0;
        EXPECT_EQ(Read(row.number, &status), row.bytes) << "parameter " << row.number;
        EXPECT_EQ(status, SKYETEK_SUCCESS) << "parameter " << row.number;
    }

    // A smaller size keeps the low-order bytes, so the frequency shrinks to A0. A larger one pads
    // with zeros in front, so the single 0 of parameter 55 becomes four.
    device::rfid::SetParameterSize(SKYETEK_PARAM_FREQ_LOW, 1);
    device::rfid::SetParameterSize(SKYETEK_PARAM_REGION_55, 4);
    device::rfid::SetParameterSize(SKYETEK_PARAM_FREQ_HIGH, 2);
    device::rfid::SetParameterSize(SKYETEK_PARAM_CHANNEL_SPACING, 5);  // no module reports 5 bytes
    EXPECT_EQ(Read(SKYETEK_PARAM_FREQ_LOW), std::vector<uint8_t>{0xA0}) << "low byte of 902500000";
    EXPECT_EQ(Read(SKYETEK_PARAM_REGION_55), (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(Read(SKYETEK_PARAM_FREQ_HIGH), (std::vector<uint8_t>{0x86, 0xE0})) << "low bytes of 927500000";
    // The size of 5 was not taken on, so the value keeps its usual four bytes.
    EXPECT_EQ(Read(SKYETEK_PARAM_CHANNEL_SPACING), (std::vector<uint8_t>{0x00, 0x07, 0xA1, 0x20}));
}

TEST_F(OpenReader, WritesMustMatchTheParametersSizeAndRange) {
    // parameter, bytes written, status
    const struct {
        DWORD number;
        std::vector<uint8_t> bytes;
        SKYETEK_STATUS status;
    } rows[] = {
        {18, {50}, SKYETEK_SUCCESS},
        {18, {220}, SKYETEK_SUCCESS},
        {18, {49}, SKYETEK_INVALID_ARGUMENT},
        {18, {221}, SKYETEK_INVALID_ARGUMENT},
        {18, {0, 160}, SKYETEK_INVALID_ARGUMENT},
        {49, {0x33, 0x99, 0x88, 0xA0}, SKYETEK_SUCCESS},  // 865700000
        {49, {0x20}, SKYETEK_INVALID_ARGUMENT},
        {55, {255}, SKYETEK_SUCCESS},
        {12, {2}, SKYETEK_INVALID_ARGUMENT},
        {1, {'x'}, SKYETEK_NOT_SUPPORTED},
        {77, {1}, SKYETEK_NOT_SUPPORTED},
    };
    // Parameter 18 takes 50 to 220 inclusive, and the rows test both sides of each end. `{0, 160}`
    // holds a value in range but is refused for its two bytes, as is the single byte for parameter
    // 49. Parameters 1 and 77 report not supported rather than a bad argument.
    for (const auto& row : rows) {
        EXPECT_EQ(Write(row.number, row.bytes), row.status) << "parameter " << row.number << ", "
                                                            << row.bytes.size() << " bytes";
        // Only accepted writes are read back, to show that the value took effect and was not
        // merely acknowledged.
        if (row.status == SKYETEK_SUCCESS) {
            EXPECT_EQ(Read(row.number), row.bytes) << "parameter " << row.number;
        }
    }
}

TEST_F(OpenReader, StoredDefaultsSurviveAPowerCycleAndCurrentValuesDoNot) {
    // Written as a current value only, to contrast with the stored default on the next line.
    ASSERT_EQ(Write(SKYETEK_PARAM_POWER_LEVEL, {100}), SKYETEK_SUCCESS);
    ASSERT_EQ(Write(SKYETEK_PARAM_FREQ_HIGH, {0x33, 0xB4, 0xFF, 0xE0}, true), SKYETEK_SUCCESS);  // 867500000
    EXPECT_EQ(Read(SKYETEK_PARAM_FREQ_HIGH), (std::vector<uint8_t>{0x33, 0xB4, 0xFF, 0xE0})) << "takes effect now";
    EXPECT_EQ(Write(SKYETEK_PARAM_SLEEP, {1}, true), SKYETEK_NOT_SUPPORTED) << "sleep has no default";

    // The cut also kills the reader, so a new one is needed before anything can be read back.
    PowerCycle();
    SkyeTek_FreeReader(reader_);
    ASSERT_EQ(SkyeTek_CreateReader(device_, &reader_), SKYETEK_SUCCESS);
    // Back to the initial 200, since no default was stored for this parameter.
    EXPECT_EQ(Read(SKYETEK_PARAM_POWER_LEVEL), std::vector<uint8_t>{200}) << "current value lost";
    EXPECT_EQ(Read(SKYETEK_PARAM_FREQ_HIGH), (std::vector<uint8_t>{0x33, 0xB4, 0xFF, 0xE0})) << "default kept";
    // The stored form is the number itself: the bytes 33 B4 FF E0 are 867500000.
    EXPECT_EQ(device::rfid::StoredDefault(SKYETEK_PARAM_FREQ_HIGH), 867500000u);
}

TEST_F(OpenReader, StoredDefaultsAreSharedWithOtherProcessesAndOutliveThem) {
    int exitStatus = -1;
    // The child opens the port itself, so this process has to let go of it first.
    Close();
    RunChild("set-default 18 120", &exitStatus);
    ASSERT_EQ(exitStatus, 0);
    EXPECT_FALSE(device::rfid::Powered()) << "the child cut the power";

    // The child left the module unpowered. This power-up is what loads the stored 120, and the old
    // handles are gone, so the device is opened again.
    device::support::DriveModulePower(true);
    Open();
    EXPECT_EQ(Read(SKYETEK_PARAM_POWER_LEVEL), std::vector<uint8_t>{120});

    ASSERT_EQ(Write(SKYETEK_PARAM_POWER_LEVEL, {90}, true), SKYETEK_SUCCESS);
    Close();
    // The child prints the byte as hex, and 90 is 5A. It can only have come from the stored
    // default, because the value was written in this process.
    EXPECT_EQ(RunChild("read 18", &exitStatus), "5A") << "a new process powers up with the new default";
    EXPECT_EQ(exitStatus, 0);
}

TEST_F(OpenReader, SeveralTagsAnswerInTheOrderPlacedAndLateTagsFromTheirNthRead) {
    ASSERT_TRUE(device::rfid::PlaceTag(u"A1"));
    // The 3 means that the tag first answers at the third read and keeps answering after it. It
    // still takes its place between A1 and C3 by the order placed, not by when it first answered.
    ASSERT_TRUE(device::rfid::PlaceTag(u"B2", 3));
    ASSERT_TRUE(device::rfid::PlaceTag(u"C3"));
    using Ids = std::vector<std::u16string>;
    EXPECT_EQ(ReadTags(), (Ids{u"A1", u"C3"})) << "read 1";
    EXPECT_EQ(ReadTags(), (Ids{u"A1", u"C3"})) << "read 2";
    EXPECT_EQ(ReadTags(), (Ids{u"A1", u"B2", u"C3"})) << "read 3";
    ASSERT_TRUE(device::rfid::RemoveTag(u"A1"));
    EXPECT_EQ(ReadTags(), (Ids{u"B2", u"C3"})) << "after removing A1";
    // ReadTags returned each of the four lists it was given.
    EXPECT_EQ(device::rfid::Holdings().tagLists, 0);
}

TEST_F(OpenReader, AnEmptyFieldHandsOutNoList) {
    // The field is not really empty: the tag waits for the second read, so the first one finds
    // nothing.
    ASSERT_TRUE(device::rfid::PlaceTag(u"LATE", 2));
    // Any non-null pointer serves as a marker here, and `count` starts at 7 for the same reason: a
    // read without tags must reset both and still report success.
    SKYETEK_TAG** tags = reinterpret_cast<SKYETEK_TAG**>(this);
    USHORT count = 7;
    EXPECT_EQ(SkyeTek_GetTags(reader_, SKYETEK_ANY_TAG, &tags, &count), SKYETEK_SUCCESS);
    EXPECT_EQ(tags, nullptr);
    EXPECT_EQ(count, 0);
    // No list was handed out, so there is none to free.
    EXPECT_EQ(device::rfid::Holdings().tagLists, 0);
}

TEST_F(OpenReader, TagRecordsHoldTheIdentifierFromByte14UpToTheLibrarysLimit) {
    std::u16string longest(SKYETEK_MAX_TAG_ID, u'F');
    // A different first character makes a wrong offset visible: reading one character late would
    // lose the E.
    longest[0] = u'E';
    EXPECT_FALSE(device::rfid::PlaceTag(longest + u"0")) << "one character too many";
    EXPECT_FALSE(device::rfid::PlaceTag(u""));
    ASSERT_TRUE(device::rfid::PlaceTag(longest));
    // A tag already in the field is refused, so the count below is 1 and not 2.
    EXPECT_FALSE(device::rfid::PlaceTag(longest)) << "already in the field";

    SKYETEK_TAG** tags = nullptr;
    USHORT count = 0;
    ASSERT_EQ(SkyeTek_GetTags(reader_, SKYETEK_ANY_TAG, &tags, &count), SKYETEK_SUCCESS);
    ASSERT_EQ(count, 1);
    // Reads at the raw byte offset instead of through the `id` member, so it checks the record's
    // memory layout itself and not just the header's view of it.
    auto* id = reinterpret_cast<const char16_t*>(reinterpret_cast<const BYTE*>(tags[0]) + SKYETEK_TAG_ID_OFFSET);
    EXPECT_EQ(std::u16string(id), longest);
    SkyeTek_FreeTags(reader_, tags, count);
}

TEST_F(OpenReader, TagsPlacedByAnotherProcessAreSeen) {
    int exitStatus = -1;
    // The child places the tag with a first answer at read 2, and this process does the reading,
    // so both the tag and its delay have to be shared between processes.
    RunChild("place-tag E2003412 2", &exitStatus);
    ASSERT_EQ(exitStatus, 0);
    EXPECT_TRUE(ReadTags().empty()) << "answers from its second read";
    EXPECT_EQ(ReadTags(), std::vector<std::u16string>{u"E2003412"});
}

}  // namespace
