// The scan cycle against the simulated module: record assembly, the read loop, the failure
// rows, the feedback and its order, and the module lock's span.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "hostce/instruments.h"
#include "hostce/faults.h"
#include "scan/scan_fixture.h"
#include "support/poll_until.h"

namespace {

using namespace scan_test;

// The third number is the day of the week, so this is Tuesday 7 March 2017, 09:05:03. The
// single-digit month, day, hour, minute and second show whether the scan pads with zeros.
constexpr SYSTEMTIME kMarch7 = {2017, 3, 2, 7, 9, 5, 3, 0};

// Spells out zeros and control characters, so that a failed comparison shows them. Both sides of a
// comparison go through it.
std::string Printable(const std::u16string& text) {
    std::string out;
    for (char16_t c : text) {
        if (c == 0) out += "\\0";
        else if (c == u'\r') out += "\\r";
        else if (c == u'\n') out += "\\n";
        else if (c == u'\t') out += "\\t";
        else out += hostce::ToUtf8(std::u16string(1, c));
    }
    return out;
}

// The result ends at the first zero character, because it is built from a plain pointer; at most
// 599 characters are read.
std::u16string WindowText(HWND hwnd) {
    WCHAR text[600] = {};
    GetWindowTextW(hwnd, text, 600);
    return text;
}

// The pauses of the feedback (250 ms between warning beeps, 1500 ms of picture) among the
// recorded sleeps; the link's waits, which move time on while a scan finds no tag, are a few ms.
std::vector<uint32_t> FeedbackSleeps() {
    std::vector<uint32_t> ms;
    for (uint32_t m : SleepsMs())
        if (m >= 250) ms.push_back(m);
    return ms;
}

// Sets a slot's flags from its element code, as the data format page does.
void SetCodes(DWORD prefix, DWORD suffix1, DWORD suffix2) {
    // Codes and flags are separate settings. A test that wants a code without its flag calls this
    // first and then overwrites the code alone, as with DataPrefix = 'G' after SetCodes(0, 0, 0).
    DataPrefix = prefix, DataSuffix1 = suffix1, DataSuffix2 = suffix2;
    GPSLatLongPrefix = prefix == ELEMENT_GPS, DatePrefix = prefix == ELEMENT_DATE, TimePrefix = prefix == ELEMENT_TIME;
    GPSLatLongSuffix1 = suffix1 == ELEMENT_GPS, DateSuffix1 = suffix1 == ELEMENT_DATE;
    TimeSuffix1 = suffix1 == ELEMENT_TIME;
    GPSLatLongSuffix2 = suffix2 == ELEMENT_GPS, DateSuffix2 = suffix2 == ELEMENT_DATE;
    TimeSuffix2 = suffix2 == ELEMENT_TIME;
}

class ScanCycle : public ScanFixture {
protected:
    // The base fixture goes first. The windows are created without WS_VISIBLE and serve only as
    // owner and target of a scan; the GPS device is opened and the local time fixed, so that
    // records have predictable text.
    void SetUp() override {
        ScanFixture::SetUp();
        owner_ = CreateWindowExW(0, TEXT("Static"), TEXT("page"), WS_POPUP, 0, 0, 100, 100, NULL, NULL, NULL, NULL);
        edit_ = CreateWindowExW(0, TEXT("Edit"), TEXT(""), WS_CHILD | ES_MULTILINE | ES_READONLY, 0, 0, 90, 90, owner_,
                                NULL, NULL, NULL);
        ASSERT_TRUE(owner_ && edit_);
        g_hGpsDevice = GPSOpenDevice(NULL, NULL, NULL, 0);
        hostce::clock::SetFixedLocalTime(kMarch7);
    }
    // Destroying the owner also destroys its child edit box, so `edit_` needs no call of its own.
    void TearDown() override {
        DestroyWindow(owner_);
        ScanFixture::TearDown();
    }
    // A new scan may follow: the module has slept long enough, and nothing is recorded yet.
    void NextScan() {
        // Tests that loop over rows call this before each scan. Message beeps and message boxes
        // are counted from a mark taken in the test itself, where a row needs only its own.
        hostce::clock::Advance(1000);
        ClearRecords();
        SetWindowTextW(edit_, TEXT(""));
        // Clears the whole buffer, so that nothing of a longer earlier record can be mistaken for
        // part of the next one.
        for (auto& c : g_szOutput) c = 0;
    }
    HWND owner_ = nullptr;
    HWND edit_ = nullptr;
};

// DataFormat is a set of bits: 1 for suffix 1, 2 for suffix 2, 4 for the prefix. Format 5 is 4 +
// 1, so it gives prefix and suffix 1, and its suffix 2 code is ignored. The identifier is
// delivered whatever the bits are.
TEST_F(ScanCycle, AssemblesEachRecordAndDeliversItTypedOrShown) {
    device::rfid::PlaceTag(kTag);
    device::gps::SetFix({45.5, -122.25, GPS_VALID_LATITUDE | GPS_VALID_LONGITUDE});
    // Each row: DataFormat, the three element codes (flags follow the codes), the GPS display
    // format, whether the record goes to the edit box, and the record expected.
    const struct {
        const char* name;
        DWORD format, prefix, suffix1, suffix2, gpsFormat;
        bool editBox;
        // Records with a zero character are built with an explicit length, since a plain literal
        // would end at the first zero. The edit box shows <NULL> in that place.
        std::u16string record;
    } rows[] = {
        {"format 0: the identifier alone", 0, '#', 13, 10, 2, false, u"E200"},
        {"format 7: #, CR, LF", 7, '#', 13, 10, 2, false, u"#E200\r\n"},
        {"format 7 on the edit box", 7, '#', 13, 10, 2, true, u"#E200\r\n"},
        {"format 1: suffix 1 only", 1, '$', 9, '#', 2, false, u"E200\t"},
        {"format 2: suffix 2 only", 2, '$', 9, '#', 2, false, u"E200#"},
        {"format 3: both suffixes", 3, '$', 9, '#', 2, false, u"E200\t#"},
        {"format 4: prefix only", 4, '$', 9, '#', 2, false, u"$E200"},
        {"format 5: prefix and suffix 1", 5, '$', 9, '#', 2, false, u"$E200\t"},
        {"format 6: prefix and suffix 2", 6, '$', 9, '#', 2, false, u"$E200#"},
        {"prefix 0 typed as virtual key 0", 4, 0, 0, 0, 2, false, std::u16string(u"\0E200", 5)},
        {"prefix 0 on the edit box", 4, 0, 0, 0, 2, true, u"<NULL>E200"},
        {"suffix codes 0 typed", 3, 0, 0, 0, 2, false, std::u16string(u"E200\0\0", 6)},
        {"date", 4, 'D', 0, 0, 2, false, u"<2017-03-07>E200"},
        {"time", 1, 0, 'T', 0, 2, false, u"E200<09:05:03>"},
        {"date and time on the edit box", 7, 'D', 'T', '#', 2, true, u"<2017-03-07>E200<09:05:03>#"},
        {"GPS decimal degrees", 4, 'G', 0, 0, 0, false, u"<45.50000000,-122.25000000>E200"},
        {"GPS degrees and minutes", 2, 0, 0, 'G', 1, false, u"E200<45 30.000000N,122 15.000000W>"},
        {"GPS degrees, minutes, seconds", 1, 0, 'G', 0, 2, true, u"E200<45 30 0.0000N,122 15 0.0000W>"},
        {"GPS of an unknown display format", 1, 0, 'G', 0, 7, false, u"E200<45 30 0.0000N,122 15 0.0000W>"},
        {"unknown code appended as its character", 5, 'Q', 'z', 0, 2, false, u"QE200z"},
        {"unknown code: its low 16 bits", 4, 0x10000 + '!', 0, 0, 2, false, u"!E200"},
    };
    for (const auto& row : rows) {
        NextScan();
        DataFormat = row.format;
        SetCodes(row.prefix, row.suffix1, row.suffix2);
        g_dwGpsDisplayFormat = row.gpsFormat;
        // The edit box decides the route: with one the record is shown there and no key is typed,
        // without one it is typed. Each branch below checks that the other route stayed unused.
        RunScan(row.editBox ? owner_ : NULL, row.editBox ? edit_ : NULL);
        if (row.editBox) {
            EXPECT_EQ(Printable(WindowText(edit_)), Printable(row.record)) << row.name;
            EXPECT_TRUE(device::ReadInputEvents().empty()) << row.name << ": typed as well";
        } else {
            EXPECT_EQ(Printable(TypedText()), Printable(row.record)) << row.name;
            EXPECT_EQ(WindowText(edit_), u"") << row.name;
        }
    }
}

// Formats 1 and 2 split off whole degrees and turn the sign into a letter: -33.875 gives 33 S,
// then 0.875 * 60 = 52.5 minutes, which is 52 minutes 30 seconds. Both valid bits are needed; with
// one missing, or with no position at all, the element is <NO GPS>.
TEST_F(ScanCycle, GpsElementFollowsTheFixAndTheDevice) {
    device::rfid::PlaceTag(kTag);
    DataFormat = 4;
    SetCodes('G', 0, 0);
    const DWORD both = GPS_VALID_LATITUDE | GPS_VALID_LONGITUDE;
    // Each row: display format, the fix (valid bits 0 with no fix at all), a fault of the GPS
    // call, whether the device is open, and the element expected.
    const struct {
        const char* name;
        DWORD gpsFormat;
        double latitude, longitude;
        DWORD valid;
        const char* fault;
        bool open;
        // The "no carry" rows pin down rounding in the last part alone. For 10.9999999999 the
        // minutes are 59.999999994, printed with six decimals as 60.000000, while the degrees stay
        // 10. In format 2 the seconds reach 60.0000 in the same way, beside 59 minutes.
        std::u16string element;
    } rows[] = {
        {"zero is north and east, format 1", 1, 0.0, 0.0, both, nullptr, true, u"<0 0.000000N,0 0.000000E>"},
        {"zero is north and east, format 2", 2, 0.0, 0.0, both, nullptr, true, u"<0 0 0.0000N,0 0 0.0000E>"},
        {"zero, format 0", 0, 0.0, 0.0, both, nullptr, true, u"<0.00000000,0.00000000>"},
        {"south and east", 2, -33.875, 151.25, both, nullptr, true, u"<33 52 30.0000S,151 15 0.0000E>"},
        {"no carry into minutes", 1, 10.9999999999, 20.0, both, nullptr, true, u"<10 60.000000N,20 0.000000E>"},
        {"no carry into seconds", 2, 10.99999999999, 20.0, both, nullptr, true, u"<10 59 60.0000N,20 0 0.0000E>"},
        {"without the longitude bit", 2, 45.5, -122.25, GPS_VALID_LATITUDE, nullptr, true, u"<NO GPS>"},
        {"without the latitude bit", 2, 45.5, -122.25, GPS_VALID_LONGITUDE, nullptr, true, u"<NO GPS>"},
        {"no fix", 2, 0, 0, 0, nullptr, true, u"<NO GPS>"},
        {"the GPS call fails", 0, 45.5, -122.25, both, "GPSGetPosition", true, u"<NO GPS>"},
        {"the GPS device is closed", 0, 45.5, -122.25, both, nullptr, false, u"<NO GPS>"},
    };
    for (const auto& row : rows) {
        NextScan();
        g_dwGpsDisplayFormat = row.gpsFormat;
        if (row.valid) device::gps::SetFix({row.latitude, row.longitude, row.valid});
        else device::gps::ClearFix();
        if (row.fault) hostce::InjectFault(row.fault);
        // The handle is cleared along with the close, because the scan reads this global to find
        // the device.
        if (!row.open && g_hGpsDevice) GPSCloseDevice(g_hGpsDevice), g_hGpsDevice = NULL;
        RunScan(NULL, NULL);
        EXPECT_EQ(Printable(TypedText()), Printable(row.element + kTag)) << row.name;
        // The element is also kept in g_szGpsText, which later scans can reuse without a new
        // fetch.
        EXPECT_EQ(Printable(g_szGpsText), Printable(row.element)) << row.name;
        // Opened again so that a later row and the teardown find the state SetUp left.
        if (!row.open) g_hGpsDevice = GPSOpenDevice(NULL, NULL, NULL, 0);
    }
}

// Fetching depends on the GPS flags, appending on DataFormat and the code. The two halves of this
// test separate them: first a flag without its slot, then a slot and code without a flag.
TEST_F(ScanCycle, GpsFlagWithItsSlotOffFetchesThePositionButDoesNotAppendIt) {
    device::rfid::PlaceTag(kTag);
    device::gps::SetFix({45.5, -122.25, GPS_VALID_LATITUDE | GPS_VALID_LONGITUDE});
    g_dwGpsDisplayFormat = 0;
    DataFormat = 1;  // suffix 1 only; the prefix slot holds the GPS element and its flag
    SetCodes('G', '#', 0);
    RunScan(NULL, NULL);
    EXPECT_EQ(Printable(TypedText()), "E200#");
    EXPECT_EQ(Printable(g_szGpsText), "<45.50000000,-122.25000000>");

    // Without any GPS flag the position is not fetched: the text of the last fetch stays.
    NextScan();
    // A different fix from the first one: had the scan fetched again, the record would begin with
    // <1.00000000,2.00000000>.
    device::gps::SetFix({1.0, 2.0, GPS_VALID_LATITUDE | GPS_VALID_LONGITUDE});
    DataFormat = 4;
    SetCodes(0, 0, 0);
    // Set after SetCodes, which would have turned on the prefix's GPS flag with it.
    DataPrefix = 'G';
    RunScan(NULL, NULL);
    EXPECT_EQ(Printable(TypedText()), "<45.50000000,-122.25000000>E200");
}

// The data format page may close the GPS device at any time: the scan formats the position
// under the GPS lock, and waits while another thread holds it.
TEST_F(ScanCycle, ThePositionIsFormattedUnderTheGpsLock) {
    device::rfid::PlaceTag(kTag);
    device::gps::SetFix({45.5, -122.25, GPS_VALID_LATITUDE | GPS_VALID_LONGITUDE});
    g_dwGpsDisplayFormat = 0;
    DataFormat = 4;
    SetCodes('G', 0, 0);
    EventWatch end(u"RfidEndScan");
    // Taken before the scan thread starts, so the scan cannot get past the formatting first.
    EnterCriticalSection(&g_csGps);
    std::thread scan([] { RunScan(NULL, NULL); });
    // Also stops when the scan has ended, so that a scan which never asks for the lock fails the
    // next check at once and does not use up the whole wait.
    ASSERT_TRUE(testing_support::PollUntil([&] {
        return hostce::kernel::CriticalSectionWaiters(&g_csGps) == 1 || WaitForSingleObject(end.handle(), 0) == WAIT_OBJECT_0;
    }));
    EXPECT_EQ(hostce::kernel::CriticalSectionWaiters(&g_csGps), 1u) << "the position was formatted without the lock";
    EXPECT_TRUE(TypedText().empty());
    // Has to come before the join: the scan thread is blocked on this lock and could not finish.
    LeaveCriticalSection(&g_csGps);
    scan.join();
    EXPECT_EQ(Printable(TypedText()), "<45.50000000,-122.25000000>E200");
}

// Without its flag a date or time is not read from the clock, and its fields stay zero. This
// differs from the GPS element, which repeats the text of its last fetch.
TEST_F(ScanCycle, DateAndTimeWithoutTheirFlagsShowZeros) {
    device::rfid::PlaceTag(kTag);
    DataFormat = 5;
    SetCodes(0, 0, 0);
    DataPrefix = 'D', DataSuffix1 = 'T';
    RunScan(NULL, NULL);
    EXPECT_EQ(Printable(TypedText()), "<0000-00-00>E200<00:00:00>");
}

// The record may grow to position 499, and the place at 499 stays zero as the terminator. An
// element that does not fit is cut, not refused: a date at 495 has four places left and leaves
// "<201". The position then stops at 499.
TEST_F(ScanCycle, AppendElementNeverPassesTheBuffersLastCharacter) {
    // Fills 259 characters, the longest text this buffer holds with its terminator. From 300 only
    // 199 of them fit; from 100 all do, ending at 359.
    for (int i = 0; i < GPS_TEXT_CHARS - 1; ++i) g_szGpsText[i] = u'g';
    // Each row: DataFormat, where the record ends, the slot and its code, the edit box, and the position
    // and the tail of the buffer expected (the tail starts at the old position).
    const struct {
        const char* name;
        // `mask` is the slot's bit, tested against the format: 4 against format 3 shares no bit,
        // so the last row appends nothing and leaves the position alone.
        DWORD format, start, mask, code;
        bool editBox;
        DWORD position;
        std::u16string tail;
    } rows[] = {
        {"one character into the last place", 7, 498, 4, '#', false, 499, u"#"},
        {"one character with no room: dropped", 7, 499, 4, '#', false, 499, u""},
        {"code 0 with no room: dropped", 7, 499, 1, 0, false, 499, u""},
        {"date cut at the end", 7, 495, 1, 'D', false, 499, u"<201"},
        {"time cut at the end", 7, 490, 2, 'T', false, 499, u"<09:05:03"},
        {"<NULL> cut at the end", 7, 496, 4, 0, true, 499, u"<NU"},
        {"GPS text cut at the end", 7, 300, 4, 'G', false, 499, std::u16string(199, u'g')},
        {"GPS text that fits", 7, 100, 4, 'G', false, 359, std::u16string(259, u'g')},
        {"slot off: nothing", 3, 10, 4, '#', false, 10, u""},
    };
    SYSTEMTIME time = kMarch7;
    for (const auto& row : rows) {
        DataFormat = row.format;
        // Zeros from `start` on let the checks see both what was written and that nothing follows
        // it.
        for (DWORD i = 0; i < OUTPUT_BUFFER_CHARS; ++i) g_szOutput[i] = i < row.start ? u'x' : 0;
        DWORD position = row.start;
        // Called directly, without a scan, so that the record can start at any position.
        AppendElement(row.mask, row.code, &time, &position, row.editBox ? edit_ : NULL);
        EXPECT_EQ(position, row.position) << row.name;
        EXPECT_EQ(std::u16string(g_szOutput + row.start, row.position - row.start), row.tail) << row.name;
        EXPECT_EQ(g_szOutput[row.position], 0) << row.name << ": not terminated";
        EXPECT_EQ(g_szOutput[OUTPUT_BUFFER_CHARS - 1], 0) << row.name << ": last character written";
    }
}

// The prefix takes 259 places and the identifier 128, together 387. That leaves 499 - 387 = 112
// for the start of suffix 1, and none for the final '#'.
TEST_F(ScanCycle, AnOverfullRecordIsTypedUpToTheBuffersEnd) {
    const std::u16string longest(SKYETEK_MAX_TAG_ID, u'7');
    device::rfid::PlaceTag(longest);
    for (int i = 0; i < GPS_TEXT_CHARS - 1; ++i) g_szGpsText[i] = u'g';
    DataFormat = 7;
    DataPrefix = 'G', DataSuffix1 = 'G', DataSuffix2 = '#';  // no GPS flag: the text is not refetched
    RunScan(NULL, NULL);
    std::u16string expected = std::u16string(259, u'g') + longest + std::u16string(499 - 259 - 128, u'g');
    EXPECT_EQ(g_szOutput[499], 0);
    EXPECT_EQ(TypedText(), expected);
}

// The date takes 12 characters, the identifier 128, the time 10 and the return 1: 151 in all, well
// inside the buffer, so nothing may be cut.
TEST_F(ScanCycle, TheLongestIdentifierFitsWithItsElements) {
    const std::u16string longest(SKYETEK_MAX_TAG_ID, u'A');
    device::rfid::PlaceTag(longest);
    DataFormat = 7;
    SetCodes('D', 'T', 13);
    RunScan(NULL, NULL);
    EXPECT_EQ(TypedText(), u"<2017-03-07>" + longest + u"<09:05:03>\r");
}

// The tag answers from the third read on. Two empty reads and one good one make three GetTags
// calls, and the one list received is freed once.
TEST_F(ScanCycle, ATagOnTheThirdReadStopsTheLoopAtOnce) {
    device::rfid::PlaceTag(u"E2003", 3);
    RunScan(NULL, NULL);
    EXPECT_EQ(CallsNamed("SkyeTek_GetTags").size(), 3u);
    EXPECT_EQ(CallsNamed("SkyeTek_FreeTags").size(), 1u);
    EXPECT_EQ(TypedText(), u"E2003");
    EXPECT_LINES(DebugLines(), Lines{"Found tag: E2003\r\n"}, "debug output");
    EXPECT_EQ(device::rfid::Holdings().tagLists, 0);
}

// One read returns all three tags in a single list. The log follows the order of placing, the
// first entry becomes the record, and the whole list is handed back without misuse.
TEST_F(ScanCycle, SeveralTagsAreAllLoggedAndOnlyTheFirstDelivered) {
    for (auto id : {u"A1", u"B22", u"C333"}) device::rfid::PlaceTag(id);
    RunScan(NULL, NULL);
    EXPECT_LINES(DebugLines(), (Lines{"Found tag: A1\r\n", "Found tag: B22\r\n", "Found tag: C333\r\n"}), "debug output");
    EXPECT_EQ(TypedText(), u"A1");
    EXPECT_EQ(CallsNamed("SkyeTek_GetTags").size(), 1u);
    EXPECT_EQ(device::rfid::Holdings().tagLists, 0);
    EXPECT_EQ(device::rfid::Holdings().misuses, 0);
}

// ScanTime counts tenths of a second: 10 allows 1000 ms and 5 allows 500 ms. The loop has to
// measure by unsigned difference, since a plain comparison of ticks would go wrong at the wrap.
TEST_F(ScanCycle, WithNoTagTheReaderIsPolledForTheScanTime) {
    device::rfid::SetLinkModel(true);  // each read costs its link time, so time moves on
    // Each row: the scan time, and the tick at the start (to cross the counter's wrap).
    const struct {
        DWORD scanTime;
        uint32_t startTick;
    } rows[] = {{10, 200000}, {10, 0xFFFFFE00u}, {5, 0xFFFFFF00u}};
    for (const auto& row : rows) {
        NextScan();
        hostce::clock::SetTickNow(row.startTick);
        ScanTime = row.scanTime;
        EventWatch end(u"RfidEndScan");
        RunScan(NULL, NULL);
        // The warning beep's 250 ms pause starts right after the loop and the module's sleep.
        auto sleeps = hostce::clock::Sleeps();
        ASSERT_FALSE(sleeps.empty());
        // The last sleep is the beep pause because no picture is shown here; a picture would add
        // its own sleep after it.
        const auto& beepPause = sleeps.back();
        EXPECT_EQ(beepPause.milliseconds, 250u);
        // Unsigned subtraction gives the right span even when the tick has wrapped to a small
        // number.
        uint32_t elapsed = beepPause.tick - row.startTick;
        uint32_t budget = row.scanTime * 100;
        EXPECT_GE(elapsed, budget) << "scan time " << row.scanTime << " from " << row.startTick;
        // The 30 ms leave room for the last read, which may start just inside the budget, and for
        // putting the module to sleep.
        EXPECT_LE(elapsed, budget + 30) << "scan time " << row.scanTime << " from " << row.startTick;
        // More than one read per 10 ms: over 100 reads for the 1000 ms budget.
        EXPECT_GT(CallsNamed("SkyeTek_GetTags").size(), budget / 10) << "polled with pauses";
        EXPECT_TRUE(end.Set());
        EXPECT_EQ(end.Data(), 2u);
    }
}

// The link model is on so that empty reads use up the scan time. Two warning beeps have one pause
// between them, hence a single 250, and "No tag found" is shown in the box, not typed.
TEST_F(ScanCycle, NoTagOnTheEditBoxShowsItsTextAndWarnsTwice) {
    device::rfid::SetLinkModel(true);
    EventWatch begin(u"RfidBeginScan"), end(u"RfidEndScan");
    RunScan(owner_, edit_);
    EXPECT_EQ(WindowText(edit_), u"No tag found");
    EXPECT_EQ(hostce::window::MessageBeeps(), (std::vector<UINT>{MB_ICONEXCLAMATION, MB_ICONEXCLAMATION}));
    EXPECT_EQ(FeedbackSleeps(), std::vector<uint32_t>{250});
    EXPECT_TRUE(begin.Set());
    EXPECT_TRUE(end.Set());
    EXPECT_EQ(end.Data(), 2u);
    EXPECT_TRUE(device::ReadInputEvents().empty());
    EXPECT_TRUE(device::rfid::Asleep());
}

// The read succeeds but its list has no first entry. The scan takes this as its final answer and
// does not poll again, hence one GetTags call, and it still has to free the list it was given.
TEST_F(ScanCycle, AListWithoutAFirstTagIsNoTagAndIsHandedBack) {
    device::rfid::PlaceTag(kTag);
    EventWatch end(u"RfidEndScan");
    device::rfid::InjectMisreply("SkyeTek_GetTags", device::rfid::Misreply::kNoFirstTag);
    RunScan(owner_, edit_);
    EXPECT_EQ(WindowText(edit_), u"No tag found");
    EXPECT_EQ(end.Data(), 2u);
    EXPECT_EQ(CallsNamed("SkyeTek_GetTags").size(), 1u);
    EXPECT_EQ(device::rfid::Holdings().tagLists, 0) << "the list was not handed back";
    EXPECT_EQ(device::rfid::Holdings().misuses, 0);
}

TEST_F(ScanCycle, AReadErrorIsReportedToTheOwnerAndEndsWithData3) {
    device::rfid::PlaceTag(kTag);
    EventWatch begin(u"RfidBeginScan"), end(u"RfidEndScan");
    // Both pictures are switched on to prove that a read error shows neither: an error is not
    // treated as a bad scan. It has its own box, the text <ERROR> and event data 3.
    VisualOnBad = VisualOnGood = TRUE;
    hostce::InjectFault("SkyeTek_GetTags");
    RunScan(owner_, edit_);
    auto boxes = hostce::window::MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, u"ERROR reading from RFID module");
    EXPECT_EQ(boxes[0].caption, u"");
    EXPECT_EQ(boxes[0].style, UINT(MB_OK | MB_SETFOREGROUND));
    EXPECT_EQ(boxes[0].owner, owner_);
    EXPECT_EQ(WindowText(edit_), u"<ERROR>");
    EXPECT_LINES(DebugLines(), Lines{"---Scan - Error\r\n"}, "debug output");
    EXPECT_TRUE(begin.Set());
    EXPECT_TRUE(end.Set());
    EXPECT_EQ(end.Data(), 3u);
    EXPECT_TRUE(hostce::window::MessageBeeps().empty());
    EXPECT_TRUE(SleepsMs().empty()) << "a picture was shown";
    // The module is put to sleep after an error as well, not just after a completed read.
    EXPECT_TRUE(device::rfid::Asleep());
    EXPECT_EQ(device::rfid::Holdings().tagLists, 0);
}

// These paths end before the scan proper begins, so neither event is set and the edit box stays
// untouched. The box for a failed wake has no owner, unlike the box for a read error, which
// belongs to the owner window passed in.
TEST_F(ScanCycle, AFailedWakeOrASuspendedDeviceSetsNoEvent) {
    device::rfid::PlaceTag(kTag);
    // Each row: the fault, whether the device is suspended, the box and debug lines expected,
    // and whether the module is put to sleep after.
    const struct {
        const char* name;
        const char* fault;
        BOOL suspended;
        Lines boxes;
        Lines debug;
        bool sleeps;
    } rows[] = {
        {"wake refused", "SkyeTek_WakeReader", FALSE, {"ERROR waking up RFID pod"},
         {"ERROR waking module from sleep, st = 2\r\n", "ERROR Setting module to sleep\r\n"}, true},
        {"suspended", nullptr, TRUE, {},
         {"Can't scan because we are suspended.  You are lucky if you ever see this messsage\r\n"}, false},
    };
    for (const auto& row : rows) {
        NextScan();
        EventWatch begin(u"RfidBeginScan"), end(u"RfidEndScan");
        // Boxes of earlier rows are still in the list, so just those added after this mark are
        // compared.
        size_t boxesBefore = hostce::window::MessageBoxes().size();
        if (row.fault) hostce::InjectFault(row.fault);
        g_bSuspended = row.suspended;
        RunScan(owner_, edit_);
        // Reset right after the scan, so that the next row does not start out suspended.
        g_bSuspended = FALSE;
        Lines boxes;
        auto records = hostce::window::MessageBoxes();
        for (size_t i = boxesBefore; i < records.size(); ++i) {
            boxes.push_back(hostce::ToUtf8(records[i].text));
            EXPECT_EQ(records[i].owner, nullptr) << row.name;
        }
        EXPECT_LINES(boxes, row.boxes, row.name);
        EXPECT_LINES(DebugLines(), row.debug, row.name);
        EXPECT_FALSE(begin.Set()) << row.name;
        EXPECT_FALSE(end.Set()) << row.name;
        EXPECT_EQ(CallsNamed("SkyeTek_GetTags").size(), 0u) << row.name;
        // The one call expected is the order to sleep, which is sent even though the wake failed.
        EXPECT_EQ(CallsNamed("SkyeTek_SetSystemParameter(").size(), row.sleeps ? 1u : 0u) << row.name;
        EXPECT_TRUE(hostce::window::MessageBeeps().empty()) << row.name;
        EXPECT_EQ(WindowText(edit_), u"") << row.name;
        // A suspended scan must leave before its first call to the reader library.
        if (!row.sleeps) {
            EXPECT_TRUE(device::LibraryCalls().empty()) << row.name;
        }
    }
}

// The events only inform other listeners. A scan that cannot create one still delivers the tag and
// sounds the good beep.
TEST_F(ScanCycle, ANamedEventThatCannotBeCreatedIsSkipped) {
    device::rfid::PlaceTag(kTag);
    hostce::InjectFault("CreateEventW", 0, 2);
    RunScan(NULL, NULL);
    EXPECT_EQ(TypedText(), kTag);
    EXPECT_EQ(hostce::window::MessageBeeps(), std::vector<UINT>{MB_ICONASTERISK});
}

// What had happened when "RfidEndScan" was set, seen by a thread waiting for it.
struct EndSnapshot {
    size_t keyEvents = 0, beeps = 0, sleeps = 0;
    bool pictureOpen = false;
};

// Counts any open dialog as the picture, so a test using it must not have opened a dialog itself.
bool PictureOpen() {
    for (const auto& w : hostce::instruments::ListWindows())
        if (w.kind == "dialog") return true;
    return false;
}

TEST_F(ScanCycle, FeedbackFollowsDeliveryAndTheEndEventComesLast) {
    device::rfid::PlaceTag(kTag);
    // One sleep follows each typed character: the four of E200 give the four 5 ms entries expected
    // before the 1500 ms picture.
    KeystrokeDelay = 5;
    VisualOnGood = VisualOnBad = TRUE;
    // Each row: whether a tag is in the field, the sleeps expected in order (typing, warning
    // pause, picture), the beeps, and the event data.
    const struct {
        const char* name;
        bool tag;
        std::vector<uint32_t> sleeps;
        std::vector<UINT> beeps;
        DWORD data;
    } rows[] = {
        {"tag", true, {5, 5, 5, 5, 1500}, {MB_ICONASTERISK}, 1},
        {"no tag", false, {250, 1500}, {MB_ICONEXCLAMATION, MB_ICONEXCLAMATION}, 2},
    };
    for (const auto& row : rows) {
        NextScan();
        if (!row.tag) device::rfid::ClearField();
        device::rfid::SetLinkModel(!row.tag);
        size_t beepsBefore = hostce::window::MessageBeeps().size();
        EventWatch end(u"RfidEndScan");
        EndSnapshot seen;
        // The watcher records the totals once the end event is set. They are compared below with
        // the totals after the scan has returned; a difference means that something was typed,
        // sounded or slept after the event.
        std::thread watcher([&] {
            if (WaitForSingleObject(end.handle(), INFINITE) != WAIT_OBJECT_0) return;
            seen = {device::ReadInputEvents().size(), hostce::window::MessageBeeps().size() - beepsBefore,
                    hostce::clock::Sleeps().size(), PictureOpen()};
        });
        RunScan(NULL, NULL);
        // `seen` is written by the watcher, so it may be read only after this join.
        watcher.join();
        // With a tag the complete list of sleeps is compared, typing included. Without one the
        // link's short waits are mixed in, so only the feedback's own sleeps count.
        EXPECT_EQ(row.tag ? SleepsMs() : FeedbackSleeps(), row.sleeps) << row.name;
        auto beeps = hostce::window::MessageBeeps();
        EXPECT_EQ(std::vector<UINT>(beeps.begin() + beepsBefore, beeps.end()), row.beeps) << row.name;
        EXPECT_EQ(end.Data(), row.data) << row.name;
        EXPECT_EQ(seen.keyEvents, device::ReadInputEvents().size()) << row.name << ": typing after the end event";
        EXPECT_EQ(TypedText(), row.tag ? kTag : u"") << row.name;
        EXPECT_EQ(seen.beeps, row.beeps.size()) << row.name << ": sound after the end event";
        EXPECT_EQ(seen.sleeps, hostce::clock::Sleeps().size()) << row.name << ": picture after the end event";
        EXPECT_FALSE(seen.pictureOpen) << row.name;
        EXPECT_FALSE(PictureOpen()) << row.name << ": picture left open";
    }
}

// The rows set the good and the bad switches against each other, so a scan that looked at the
// wrong pair would show up. The 250 ms pause belongs to the warning sound: it is absent when
// BeepOnBad is off, even if the picture is shown.
TEST_F(ScanCycle, SoundAndPictureFollowTheirSettings) {
    // Each row: the four feedback settings, a tag or not, the beeps and the picture sleeps.
    const struct {
        BOOL beepGood, beepBad, visualGood, visualBad;
        bool tag;
        std::vector<UINT> beeps;
        std::vector<uint32_t> sleeps;
    } rows[] = {
        {FALSE, TRUE, TRUE, FALSE, true, {}, {1500}},
        {TRUE, FALSE, FALSE, TRUE, true, {MB_ICONASTERISK}, {}},
        {TRUE, FALSE, FALSE, TRUE, false, {}, {1500}},
        {FALSE, TRUE, TRUE, FALSE, false, {MB_ICONEXCLAMATION, MB_ICONEXCLAMATION}, {250}},
        {FALSE, FALSE, FALSE, FALSE, true, {}, {}},
    };
    int i = 0;
    for (const auto& row : rows) {
        NextScan();
        device::rfid::ClearField();
        if (row.tag) device::rfid::PlaceTag(kTag);
        BeepOnGood = row.beepGood, BeepOnBad = row.beepBad, VisualOnGood = row.visualGood, VisualOnBad = row.visualBad;
        size_t beepsBefore = hostce::window::MessageBeeps().size();
        // Without a tag the reads must use up time for the scan to end; with one the first read is
        // enough.
        device::rfid::SetLinkModel(!row.tag);
        RunScan(NULL, NULL);
        auto beeps = hostce::window::MessageBeeps();
        EXPECT_EQ(std::vector<UINT>(beeps.begin() + beepsBefore, beeps.end()), row.beeps) << "row " << i;
        EXPECT_EQ(FeedbackSleeps(), row.sleeps) << "row " << i;
        ++i;
    }
}

TEST_F(ScanCycle, PictureDialogSitsCentredOnTopOfEverything) {
    // Each row: the screen size and the picture's place.
    const struct {
        int width, height, x, y;
    } rows[] = {{480, 640, 134, 278}, {640, 480, 214, 198}, {240, 320, 14, 118}, {211, 83, 0, 0}};
    for (WORD id : {WORD(132), WORD(133)}) {
        for (const auto& row : rows) {
            hostce::window::SetScreenSize(row.width, row.height);
            HRSRC found = FindResourceW(hostce::kMainModule, MAKEINTRESOURCEW(id), RT_DIALOG);
            auto dialogTemplate = (LPCDLGTEMPLATEW)LockResource(LoadResource(hostce::kMainModule, found));
            // Built from the program's own template with the real dialog procedure, so position
            // and styles are checked as its initialisation leaves them.
            HWND dialog = CreateDialogIndirectParamW(hostce::kMainModule, dialogTemplate, NULL, FeedbackDialogProc, 0);
            ASSERT_NE(dialog, nullptr);
            hostce::instruments::WindowInfo info;
            ASSERT_TRUE(hostce::instruments::Describe(dialog, &info));
            std::string where = "dialog " + std::to_string(id) + " on " + std::to_string(row.width) + "x" +
                                std::to_string(row.height);
            EXPECT_EQ(info.rect.left, row.x) << where;
            EXPECT_EQ(info.rect.top, row.y) << where;
            EXPECT_EQ(info.rect.right - info.rect.left, 211) << where;
            EXPECT_EQ(info.rect.bottom - info.rect.top, 83) << where;
            // Only these three bits are compared; the dialog may carry other extended styles.
            EXPECT_EQ(info.ex_style & (WS_EX_TOPMOST | WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW),
                      DWORD(WS_EX_TOPMOST | WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW))
                << where;
            ASSERT_EQ(info.children.size(), 1u) << where;
            EXPECT_EQ(info.children[0].image, id == 132 ? 138u : 137u) << where;
            DestroyWindow(dialog);
        }
    }
}

// FALSE tells the dialog manager that a message was not handled, so that its default processing
// goes ahead.
TEST_F(ScanCycle, FeedbackDialogProcHandlesOnlyItsInitialisation) {
    for (UINT message : {UINT(WM_PAINT), UINT(WM_COMMAND), UINT(WM_DESTROY), UINT(WM_SETTEXT)})
        EXPECT_EQ(FeedbackDialogProc(owner_, message, 0, 0), FALSE) << "message " << message;
}

// The module lock after the read phase, seen from another thread that owns the edit box: the
// scan's delivery to the box waits for that thread, which first takes the lock.
TEST_F(ScanCycle, TheModuleLockIsFreeAsSoonAsTheReadPhaseEnds) {
    for (bool tag : {true, false}) {
        NextScan();
        device::rfid::ClearField();
        if (tag) device::rfid::PlaceTag(kTag);
        device::rfid::SetLinkModel(!tag);
        EventWatch begin(u"RfidBeginScan");
        // Carries the window handle from the thread that creates it to the one that scans; the
        // scan may not start while it is still null.
        std::atomic<HWND> box{nullptr};
        std::atomic<bool> takenBeforeDelivery{false}, done{false};
        std::thread other([&] {
            // Created on this thread on purpose: setting the text of a window from another thread
            // waits until the window's own thread handles messages.
            HWND edit = CreateWindowExW(0, TEXT("Edit"), TEXT(""), WS_POPUP, 0, 0, 10, 10, NULL, NULL, NULL, NULL);
            box = edit;
            if (WaitForSingleObject(begin.handle(), INFINITE) != WAIT_OBJECT_0) return;
            // Not pumping yet: a scan that still held the lock while delivering would never let go.
            EnterCriticalSection(&g_csModule);
            // An empty box while the lock is held here proves the order: the scan let go of the
            // module first and had not delivered its text yet.
            takenBeforeDelivery = WindowText(edit).empty();
            LeaveCriticalSection(&g_csModule);
            MSG msg;
            // From here on the thread answers the scan's messages. It has to go on until RunScan
            // has returned, or the delivery would wait forever.
            while (!done) {
                if (PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
                else std::this_thread::yield();
            }
            // A window can be destroyed only by the thread that created it.
            DestroyWindow(edit);
        });
        while (!box) std::this_thread::yield();
        RunScan(owner_, box);
        done = true;
        other.join();
        EXPECT_TRUE(takenBeforeDelivery) << (tag ? "tag" : "no tag");
    }
}

// The module's error boxes are shown with the lock held: nothing else reaches the module
// until the user answers.
TEST_F(ScanCycle, TheModuleLockIsHeldWhileAnErrorBoxIsOpen) {
    device::rfid::PlaceTag(kTag);
    // The box must stay open until this test answers it, so that the lock can be examined in the
    // meantime.
    hostce::window::SetMessageBoxPolicy({});
    for (const char* fault : {"SkyeTek_WakeReader", "SkyeTek_GetTags"}) {
        NextScan();
        hostce::InjectFault(fault);
        // The scan needs a thread of its own: it blocks in the box, and a critical section can be
        // entered again by its owner, so a try on the same thread would prove nothing.
        std::thread scan([&] { RunScan(NULL, NULL); });
        HWND box = hostce::instruments::WaitForMessageBox();
        ASSERT_NE(box, nullptr) << fault;
        bool held = !TryEnterCriticalSection(&g_csModule);
        // A lock obtained by the try has to be given back, or the scan could not take it later.
        if (!held) LeaveCriticalSection(&g_csModule);
        EXPECT_TRUE(held) << fault;
        // Answered before the join, because the scan returns only after its box has closed.
        EXPECT_TRUE(hostce::instruments::AnswerMessageBox(IDOK, box)) << fault;
        scan.join();
    }
}

// Covers each way out of a scan: a good read, a failed wake, a failed read and a suspended device.
// A lock left behind on one of them would block the next user of the module on another thread.
TEST_F(ScanCycle, TheModuleLockIsFreeAfterEveryPath) {
    device::rfid::PlaceTag(kTag);
    // Each row: the fault armed (none: a good scan) and whether the device is suspended.
    const struct {
        const char* fault;
        BOOL suspended;
    } rows[] = {{nullptr, FALSE}, {"SkyeTek_WakeReader", FALSE}, {"SkyeTek_GetTags", FALSE}, {nullptr, TRUE}};
    for (const auto& row : rows) {
        NextScan();
        if (row.fault) hostce::InjectFault(row.fault);
        g_bSuspended = row.suspended;
        RunScan(NULL, NULL);
        g_bSuspended = FALSE;
        bool free = false;
        // Tried from a fresh thread, since this one ran the scan: if it still owned the lock, its
        // own try would succeed. The immediate join makes `free` ready to read.
        std::thread([&] {
            free = TryEnterCriticalSection(&g_csModule);
            if (free) LeaveCriticalSection(&g_csModule);
        }).join();
        EXPECT_TRUE(free) << (row.fault ? row.fault : row.suspended ? "suspended" : "good scan");
    }
}

}  // namespace
