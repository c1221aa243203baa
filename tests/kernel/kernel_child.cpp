// A device program for the kernel's cross-process tests; the command line says what it does:
//   set NAME DATA           create or open event NAME, give it DATA, set it, close it
//   hold NAME READY         create event NAME, set event READY, then sleep (a minute at most,
//                           so that a failed test leaves no process behind for long)
//   start NAME READY        start "hold NAME READY" as another program, wait for READY, then
//                           return 0 while that program still runs
//   write QUEUE MSG...      open the named queue's write end, write each MSG (its bytes), close
//   echo PING PONG COUNT    COUNT times: wait for PING, answer on PONG with the microseconds
//                           between PING's event data (monotonic us when set) and the wake
//   power FLAGS NAME        deliver a power transition to every registered queue; the exit
//                           code is the number of queues that took it
//   exit CODE               return CODE
#include <windows.h>
#include <msgqueue.h>

#include <cstdlib>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

#include "child.h"
#include "hostce/power_manager.h"
#include "hostce/utf.h"

namespace {

std::u16string Wide(const std::string& s) { return hostce::ToUtf16(s); }

DWORD MonotonicMicros() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return DWORD(uint64_t(ts.tv_sec) * 1000000u + uint64_t(ts.tv_nsec) / 1000u);
}

int Set(const std::string& name, DWORD data) {
    HANDLE h = CreateEventW(NULL, FALSE, FALSE, Wide(name).c_str());
    if (!h) return 2;
    SetEventData(h, data);
    EventModify(h, EVENT_SET);
    CloseHandle(h);
    return 0;
}

int Hold(const std::string& name, const std::string& ready) {
    HANDLE h = CreateEventW(NULL, FALSE, FALSE, Wide(name).c_str());
    HANDLE r = CreateEventW(NULL, FALSE, FALSE, Wide(ready).c_str());
    if (!h || !r) return 2;
    SetEvent(r);
    Sleep(60000);
    return 4;
}

int Start(const std::string& name, const std::string& ready) {
    HANDLE r = CreateEventW(NULL, FALSE, FALSE, Wide(ready).c_str());
    PROCESS_INFORMATION pi = kernel_test::StartProgram(kernel_test::kChildPath, "hold " + name + " " + ready);
    if (!r || !pi.hProcess) return 2;
    if (WaitForSingleObject(r, 20000) != WAIT_OBJECT_0) return 3;
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return 0;
}

int Write(const std::string& queue, const std::vector<std::string>& messages) {
    MSGQUEUEOPTIONS options{sizeof(MSGQUEUEOPTIONS), 0, 16, 64, FALSE};
    HANDLE q = CreateMsgQueue(Wide(queue).c_str(), &options);
    if (!q) return 2;
    for (const auto& m : messages)
        if (!WriteMsgQueue(q, const_cast<char*>(m.data()), DWORD(m.size()), 5000, 0)) return 3;
    CloseMsgQueue(q);
    return 0;
}

int Echo(const std::string& ping_name, const std::string& pong_name, int count) {
    HANDLE ping = CreateEventW(NULL, FALSE, FALSE, Wide(ping_name).c_str());
    HANDLE pong = CreateEventW(NULL, FALSE, FALSE, Wide(pong_name).c_str());
    if (!ping || !pong) return 2;
    for (int i = 0; i < count; ++i) {
        if (WaitForSingleObject(ping, INFINITE) != WAIT_OBJECT_0) return 3;
        DWORD woke = MonotonicMicros();
        SetEventData(pong, woke - GetEventData(ping));
        SetEvent(pong);
    }
    CloseHandle(ping);
    CloseHandle(pong);
    return 0;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPWSTR lpCmdLine, int) {
    std::istringstream in(hostce::ToUtf8(lpCmdLine));
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    if (words.empty()) return 1;
    const std::string& command = words[0];
    if (command == "set" && words.size() == 3) return Set(words[1], DWORD(std::strtoul(words[2].c_str(), nullptr, 0)));
    if (command == "hold" && words.size() == 3) return Hold(words[1], words[2]);
    if (command == "start" && words.size() == 3) return Start(words[1], words[2]);
    if (command == "write" && words.size() >= 2) return Write(words[1], {words.begin() + 2, words.end()});
    if (command == "echo" && words.size() == 4) return Echo(words[1], words[2], std::atoi(words[3].c_str()));
    if (command == "power" && words.size() == 3)
        return int(hostce::power::DeliverTransition(DWORD(std::strtoul(words[1].c_str(), nullptr, 0)), Wide(words[2])));
    if (command == "exit" && words.size() == 2) return std::atoi(words[1].c_str());
    return 1;
}
