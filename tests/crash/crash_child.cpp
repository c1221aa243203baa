// The writer that the crash-safety tests kill: it writes records to one of the device's stores
// without end and prints the number of each record once the platform call returned success
// (so the test knows which writes were acknowledged).
//
//   crash_child registry <writer>     registry values and a scratch key tree (crash_records.h)
//   crash_child input <writer>        keybd_event into the input stream
//   crash_child kernel <writer>       named events and message queues, made, used and closed
//   crash_child set-event <name>      sets the named event and exits (0 when it existed)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include <msgqueue.h>
#include <windows.h>

#include "crash_records.h"

namespace {

using namespace crash_test;

void Acknowledge(uint32_t i) {
    std::printf("%u\n", i);
    std::fflush(stdout);
}

[[noreturn]] void Fail(const char* what, long code) {
    std::fprintf(stderr, "crash_child: %s failed (%ld)\n", what, code);
    std::exit(1);
}

void PutValue(const std::u16string& path, const char16_t* name, const std::vector<uint8_t>& data) {
    HKEY key = nullptr;
    LONG rc = RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, 0, nullptr, &key, nullptr);
    if (rc != ERROR_SUCCESS) Fail("RegCreateKeyExW", rc);
    rc = RegSetValueExW(key, name, 0, REG_BINARY, data.data(), DWORD(data.size()));
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS) Fail("RegSetValueExW", rc);
}

int Registry(uint32_t writer) {
    for (uint32_t i = 0;; ++i) {
        PutValue(RecordKey(writer, i), RecordName(i).c_str(), Record(writer, i));
        if (i % 8 == 0) {
            // The scratch tree goes whole and comes back one key deeper at a time.
            RegDeleteKeyW(HKEY_LOCAL_MACHINE, ScratchKey(writer).c_str());
            std::u16string path = ScratchKey(writer);
            for (uint32_t depth = 0; depth < kScratchDepth; ++depth) {
                path += u"\\S";
                PutValue(path, u"R", Record(writer, i));
            }
        }
        Acknowledge(i);
    }
}

int Input(uint32_t writer) {
    for (uint32_t i = 0;; ++i) {
        keybd_event(EventKey(i), BYTE(writer), (i & 1) ? KEYEVENTF_KEYUP : 0, i);
        Acknowledge(i);
    }
}

int Kernel() {
    std::deque<HANDLE> open;
    for (uint32_t i = 0;; ++i) {
        HANDLE event = CreateEventW(nullptr, FALSE, FALSE, EventName(i).c_str());
        if (!event) Fail("CreateEventW", long(GetLastError()));
        SetEventData(event, i);
        SetEvent(event);
        MSGQUEUEOPTIONS options{sizeof options, 0, 4, 64, BOOL(i & 1)};
        HANDLE queue = CreateMsgQueue(QueueName(i).c_str(), &options);
        if (!queue) Fail("CreateMsgQueue", long(GetLastError()));
        if (!(i & 1)) WriteMsgQueue(queue, &i, sizeof i, 0, 0);
        open.push_back(event);
        open.push_back(queue);
        // A few handles stay open, so that objects are made, shared and freed all the time.
        while (open.size() > 12) {
            CloseHandle(open.front());
            open.pop_front();
        }
        Acknowledge(i);
    }
}

int SetNamedEvent(const char* name) {
    std::string text = name;
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, std::u16string(text.begin(), text.end()).c_str());
    bool existed = event && GetLastError() == ERROR_ALREADY_EXISTS;
    if (event) SetEvent(event);
    if (event) CloseHandle(event);
    return existed ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) Fail("usage", 0);
    std::string command = argv[1];
    uint32_t writer = uint32_t(std::strtoul(argv[2], nullptr, 10));
    if (command == "registry") return Registry(writer);
    if (command == "input") return Input(writer);
    if (command == "kernel") return Kernel();
    if (command == "set-event") return SetNamedEvent(argv[2]);
    Fail("usage", 0);
}
