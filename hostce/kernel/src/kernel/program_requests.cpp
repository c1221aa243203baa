// Requests between the device's programs: slots in the kernel's shared area, answered by a
// receiving thread of each program that serves.
#include "hostce/program_requests.h"

#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "hostce/device_dir.h"
#include "hostce/process_identity.h"
#include "shared_area.h"

namespace hostce::requests {
namespace {

using kernel::Area;
using kernel::AreaLock;
using kernel::RequestSlot;
using kernel::RequestState;

// A dead receiver says nothing: the sender looks again this often.
constexpr auto kLivenessCheck = std::chrono::milliseconds(50);

// Pid and start time must both match, so a request sent to a program that has ended is not taken
// by a later one given the same pid.
bool ForMe(const RequestSlot& r) {
    return r.state == RequestState::Posted && r.to_pid == kernel::SelfPid() && r.to_start == kernel::SelfStartTime();
}

// Under the lock: frees the requests whose sender has ended.
void SweepOrphans(kernel::Layout& l) {
    // Answered slots are swept too: after an answer it is the sender that frees the slot, and a
    // dead one no longer will.
    for (auto& r : l.requests)
        if (r.state != RequestState::Free && !ProcessLives(r.from_pid, r.from_start)) r.state = RequestState::Free;
}

// Takes the requests sent to this process, one at a time, on a thread of its own. The handler runs
// without the area lock, so other programs can use the slots meanwhile.
class Receiver {
public:
    static Receiver& Instance() {
        static Receiver* receiver = [] {
            auto* r = new Receiver;  // never destroyed: a forked child must not join its thread
            RegisterHostReset("program requests", [r] { r->Stop(); });
            std::atexit([] { Instance().Stop(); });
            return r;
        }();
        return *receiver;
    }

    // Called again in the same process and area, this only swaps the handler, which the running
    // thread uses from its next request on. After a fork or a change of area it starts a new
    // thread.
    void Start(Handler handler) {
        {
            std::lock_guard<std::mutex> lock(handler_mutex_);
            handler_ = std::move(handler);
        }
        std::lock_guard<std::mutex> lock(mutex_);
        auto area = Area::Current();
        if (thread_ && owner_ == getpid() && area_ == area) return;
        StopLocked();
        area_ = area;
        owner_ = getpid();
        // StopLocked may have left this true, and the new thread would then end at its first
        // check.
        stop_ = false;
        thread_ = new std::thread([this, area] { Run(*area); });
    }

    void Stop() {
        std::lock_guard<std::mutex> lock(mutex_);
        StopLocked();
    }

private:
    void StopLocked() {
        if (!thread_) return;
        if (owner_ == getpid()) {
            stop_ = true;
            area_->Notify();
            thread_->join();
            delete thread_;
        }  // else a forked child's copy: the thread is the parent's
        thread_ = nullptr;
        area_.reset();
    }

    void Run(Area& area) {
        for (;;) {
            uint32_t index = 0, id = 0;
            Request request;
            bool taken = false;
            // The request is taken inside the wait's condition, which relies on the area lock
            // being held there: finding a slot and marking it Taken must be one step.
            area.WaitUntilDeadline(std::nullopt, [&] {
                if (stop_) return true;
                auto& requests = area.layout().requests;
                for (uint32_t i = 0; i < kernel::kMaxRequests && !taken; ++i)
                    if (ForMe(requests[i])) {
                        requests[i].state = RequestState::Taken;
                        index = i;
                        id = requests[i].id;
                        request = Request{requests[i].kind, requests[i].target, requests[i].argument};
                        taken = true;
                    }
                return taken;
            });
            if (!taken) return;
            Handler handler;
            {
                std::lock_guard<std::mutex> lock(handler_mutex_);
                handler = handler_;
            }
            uint32_t answer = handler(request);
            {
                AreaLock lock(area);
                RequestSlot& r = area.layout().requests[index];
                // If the sender gives up and another Send reuses the slot, the id differs and the
                // late answer is dropped rather than given to the wrong request.
                if (r.id == id && r.state == RequestState::Taken) {  // else withdrawn meanwhile
                    r.answer = answer;
                    r.state = RequestState::Answered;
                }
            }
            area.Notify();
        }
    }

    std::mutex mutex_;  // guards the fields below but the handler
    // A pointer, so that a forked child can let go of it: destroying a std::thread that is still
    // joinable calls std::terminate.
    std::thread* thread_ = nullptr;
    pid_t owner_ = 0;
    std::shared_ptr<Area> area_;
    std::atomic<bool> stop_{false};
    // Separate from mutex_, which is held during the join: a thread that needed mutex_ to fetch
    // its handler could never be joined.
    std::mutex handler_mutex_;
    Handler handler_;
};

}  // namespace

void Serve(Handler handler) { Receiver::Instance().Start(std::move(handler)); }

// Empty when no slot is free, the receiver has ended, the time runs out or the slot has passed to
// another request; an answer of 0 is still an answer.
std::optional<uint32_t> Send(int pid, uint64_t start_time, const Request& request, std::chrono::milliseconds timeout) {
    auto area = Area::Current();
    uint32_t index = kernel::kMaxRequests, id = 0;
    {
        AreaLock lock(*area);
        auto& l = area->layout();
        SweepOrphans(l);
        for (uint32_t i = 0; i < kernel::kMaxRequests && index == kernel::kMaxRequests; ++i) {
            RequestSlot& r = l.requests[i];
            if (r.state != RequestState::Free) continue;
            id = kernel::NextGeneration(l);
            r = RequestSlot{RequestState::Free, id, kernel::SelfPid(), int32_t(pid), kernel::SelfStartTime(), start_time,
                            request.kind, request.argument, request.target, 0, 0};
            r.state = RequestState::Posted;
            index = i;
        }
    }
    if (index == kernel::kMaxRequests) return std::nullopt;
    area->Notify();
    std::optional<uint32_t> answer;
    bool gone = false;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!answer && !gone && std::chrono::steady_clock::now() < deadline) {
        // A timeout of 120 ms is waited in slices of about 50, 50 and 20 ms, with the receiver's
        // life checked after each one that brings no answer.
        auto slice = std::min(deadline, std::chrono::steady_clock::now() + kLivenessCheck);
        area->WaitUntilDeadline(slice, [&] {
            RequestSlot& r = area->layout().requests[index];
            if (r.id != id) return gone = true;
            if (r.state == RequestState::Answered) answer = r.answer;
            return answer.has_value();
        });
        if (!answer && !ProcessLives(pid, start_time)) gone = true;
    }
    {
        AreaLock lock(*area);
        RequestSlot& r = area->layout().requests[index];
        // This withdraws the request after a timeout as well as clearing it after an answer; the
        // id check spares a slot that now belongs to another request.
        if (r.id == id) r.state = RequestState::Free;
    }
    return answer;
}

}  // namespace hostce::requests
