// The operating-system stand-in: processes on threads, per-process signal queues
// under one kernel lock, the debug sink and the clock from the simulated time.
#include <algorithm>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "ByteOrder.h"
#include "sim/ose/OseSim.h"
#include "sim/SimClock.h"

namespace ose {

// The first four bytes hold the signal number, big-endian, where alloc puts it and signo reads it.
// The sender stays 0 until the signal is sent.
struct SIGNAL {
    std::vector<std::uint8_t> bytes;
    PROCESS sender = 0;
};

namespace {

// Thrown inside a killed process's receive; unwinds its thread.
struct ProcessKilled {};

struct Process {
    std::string name;
    std::deque<SIGNAL*> queue;
    // Points at the receiver's own array, not a copy. WaitIdle takes non-null to mean idle, so
    // send clears it when it queues a signal the selection accepts.
    const SIGSELECT* waitingFor = nullptr;  // selection of a blocked receive
    bool ended = false;
    bool killed = false;
    std::exception_ptr endedWith;
    std::thread thread;
};

// One lock and one condition variable serve every process. Waiters for different events share the
// variable, so changes are announced with notify_all and each waiter tests its own condition
// again.
struct Kernel {
    std::mutex lock;
    std::condition_variable changed;
    std::map<PROCESS, std::unique_ptr<Process>> processes;
    // Holds each signal from alloc until it is freed, whether it is queued or in a process's
    // hands.
    std::set<SIGNAL*> live;
    PROCESS nextPid = 0x10001;

    // Processes still running at exit are ended the way Kill ends them.
    ~Kernel() {
        std::unique_lock<std::mutex> g(lock);
        for (auto& [pid, p] : processes) p->killed = true;
        changed.notify_all();
        // Waiting releases the lock, which the threads need to leave receive and report their end.
        // Host entries have no thread and would never report one, so they are passed over.
        for (auto& [pid, p] : processes)
            if (p->thread.joinable()) changed.wait(g, [&] { return p->ended; });
        g.unlock();
        for (auto& [pid, p] : processes)
            if (p->thread.joinable()) p->thread.join();
        // Only after the joins, when no process thread can still be using a signal.
        for (SIGNAL* s : live) delete s;
    }
};

Kernel& K() {
    static Kernel kernel;
    return kernel;
}

thread_local PROCESS t_self = 0;

// Element 0 is the count of numbers that follow, and a count of 0 accepts everything: {2, 5, 9}
// accepts 5 and 9.
bool Accepts(const SIGSELECT* selection, SIGSELECT number) {
    if (selection[0] == 0) return true;
    for (SIGSELECT i = 1; i <= selection[0]; ++i)
        if (selection[i] == number) return true;
    return false;
}

// The calling thread's process, created on first use. Kernel lock held.
Process& SelfLocked() {
    Kernel& k = K();
    // Threads begun by StartProcess already have their pid here; another thread gets an entry
    // without a thread handle.
    if (t_self == 0) {
        t_self = k.nextPid++;
        auto p = std::make_unique<Process>();
        p->name = "host";
        k.processes.emplace(t_self, std::move(p));
    }
    return *k.processes.at(t_self);
}

// Takes the oldest match and leaves the rest in order: from a queue of 7, 5, 5 the selection {1,
// 5} takes the first 5, and 7 stays in front. The signal remains in the live set, as the caller
// now owns it. Kernel lock held.
SIGNAL* TakeLocked(Process& p, const SIGSELECT* selection) {
    auto it = std::find_if(p.queue.begin(), p.queue.end(),
                           [&](SIGNAL* s) { return Accepts(selection, signo(s)); });
    if (it == p.queue.end()) return nullptr;
    SIGNAL* s = *it;
    p.queue.erase(it);
    return s;
}

// Guards the debug text and the echo flag, apart from the kernel lock, so printing does not hold
// up signal traffic.
std::mutex g_debugLock;
std::string g_debugText;
bool g_debugEcho = std::getenv("NAND_DEBUG_ECHO") != nullptr;

}  // namespace

SIGNAL* alloc(OSBUFSIZE size, SIGSELECT number) {
    auto* s = new SIGNAL;
    // At least four bytes, so that the number fits: a request for 0 bytes gives a signal of size
    // 4.
    s->bytes.assign(std::max<OSBUFSIZE>(size, 4), 0);
    bo::PutBE32(s->bytes.data(), number);
    std::lock_guard<std::mutex> g(K().lock);
    K().live.insert(s);
    return s;
}

// Ownership passes to the kernel in every case: the caller's pointer is null afterwards, even if
// the receiver is gone.
void send(SIGNAL** sig, PROCESS to) {
    Kernel& k = K();
    std::lock_guard<std::mutex> g(k.lock);
    SIGNAL* s = *sig;
    *sig = nullptr;
    // Gives a host thread its pid first, so that the sender recorded below is one that can be
    // answered.
    SelfLocked();
    s->sender = t_self;
    auto it = k.processes.find(to);
    if (it == k.processes.end() || it->second->ended) {
        // A signal to a process that is gone is lost, as on the target.
        k.live.erase(s);
        delete s;
        return;
    }
    Process& p = *it->second;
    p.queue.push_back(s);
    // The receiver counts as busy from now on, so WaitIdle cannot see it idle
    // before it has taken the signal.
    if (p.waitingFor && Accepts(p.waitingFor, signo(s))) p.waitingFor = nullptr;
    k.changed.notify_all();
}

SIGNAL* receive(const SIGSELECT* selection) {
    Kernel& k = K();
    std::unique_lock<std::mutex> g(k.lock);
    Process& self = SelfLocked();
    for (;;) {
        // Tested before the queue on each round, so a killed process gets no further signal even
        // if one is waiting.
        if (self.killed) throw ProcessKilled{};
        if (SIGNAL* s = TakeLocked(self, selection)) {
            self.waitingFor = nullptr;
            return s;
        }
        // Set only after the search found nothing and under the same lock, so no signal can slip
        // in between. The notify wakes a WaitIdle that is watching for this.
        self.waitingFor = selection;
        k.changed.notify_all();
        k.changed.wait(g);
    }
}

PROCESS sender(SIGNAL** sig) {
    return (*sig)->sender;
}

void free_buf(SIGNAL** sig) {
    if (*sig == nullptr) return;
    {
        std::lock_guard<std::mutex> g(K().lock);
        // Must leave the live set before the delete, or the kernel's destructor would delete it
        // again.
        K().live.erase(*sig);
    }
    delete *sig;
    *sig = nullptr;
}

SIGSELECT signo(const SIGNAL* sig) {
    return bo::GetBE32(sig->bytes.data());
}
OSBUFSIZE sigsize(const SIGNAL* sig) {
    return static_cast<OSBUFSIZE>(sig->bytes.size());
}
std::uint8_t* sigbytes(SIGNAL* sig) {
    return sig->bytes.data();
}
const std::uint8_t* sigbytes(const SIGNAL* sig) {
    return sig->bytes.data();
}

void PutPointerWord(SIGNAL* sig, OSBUFSIZE at, const void* p) {
    // The first test keeps the unsigned subtraction from wrapping. A word that does not fit whole
    // is silently not written; GetPointerWord answers null in that case.
    if (at > sig->bytes.size() || sig->bytes.size() - at < kPointerWordBytes) return;
    std::memcpy(sig->bytes.data() + at, &p, kPointerWordBytes);
}

void* GetPointerWord(const SIGNAL* sig, OSBUFSIZE at) {
    void* p = nullptr;
    if (at > sig->bytes.size() || sig->bytes.size() - at < kPointerWordBytes) return p;
    std::memcpy(&p, sig->bytes.data() + at, kPointerWordBytes);
    return p;
}

PROCESS current_process() {
    std::lock_guard<std::mutex> g(K().lock);
    SelfLocked();
    return t_self;
}

std::uint32_t clock() {
    // Keeps the low 32 bits, so the value wraps to 0; unsigned differences stay right across one
    // wrap.
    return static_cast<std::uint32_t>(::sim::SimClock::NowUs());
}

// Simulated time: nothing sleeps, the clock moves on.
void delay(std::uint32_t ticks) { ::sim::SimClock::AdvanceUs(std::uint64_t{ticks} * kTickUs); }

int dbgprintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    // The first pass only measures, and it uses up its argument list, hence the copy for the
    // second.
    int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (n < 0) {
        va_end(again);
        return n;
    }
    // One byte more for the terminating zero that vsnprintf writes; the resize below drops it
    // again.
    std::string line(static_cast<std::size_t>(n) + 1, '\0');
    std::vsnprintf(line.data(), line.size(), format, again);
    va_end(again);
    line.resize(static_cast<std::size_t>(n));
    std::lock_guard<std::mutex> g(g_debugLock);
    g_debugText += line;
    if (g_debugEcho) std::fputs(line.c_str(), stderr);
    return n;
}

namespace sim {

PROCESS StartProcess(const ProcessDescriptor& d) {
    Kernel& k = K();
    std::lock_guard<std::mutex> g(k.lock);
    PROCESS pid = k.nextPid++;
    auto p = std::make_unique<Process>();
    p->name = d.name;
    Process* raw = p.get();
    k.processes.emplace(pid, std::move(p));
    // The lock is held until the handle is stored, and the new thread needs it to report its end,
    // so nobody sees an ended process without its handle.
    raw->thread = std::thread([pid, raw, kernel = &k, entry = d.entry] {
        t_self = pid;
        std::exception_ptr error;
        try {
            entry();
        } catch (const ProcessKilled&) {
        } catch (...) {
            // Kept for EndedWith, since an exception leaving a thread function would terminate the
            // program. A kill leaves this null, like a normal return.
            error = std::current_exception();
        }
        std::lock_guard<std::mutex> gg(kernel->lock);
        raw->ended = true;
        raw->waitingFor = nullptr;
        raw->endedWith = error;
        kernel->changed.notify_all();
    });
    return pid;
}

void WaitIdle(PROCESS pid) {
    Kernel& k = K();
    std::unique_lock<std::mutex> g(k.lock);
    Process& p = *k.processes.at(pid);
    k.changed.wait(g, [&] { return p.ended || p.waitingFor != nullptr; });
}

// An unknown pid is ignored. The pid must be that of a started process other than the caller,
// because this waits until the process has ended. One busy elsewhere ends at its next receive.
void Kill(PROCESS pid) {
    Kernel& k = K();
    std::unique_ptr<Process> p;
    {
        std::unique_lock<std::mutex> g(k.lock);
        auto it = k.processes.find(pid);
        if (it == k.processes.end()) return;
        it->second->killed = true;
        k.changed.notify_all();
        k.changed.wait(g, [&] { return it->second->ended; });
        // Taken out of the map under the lock, so the join below can run without it. Signals the
        // process had already received are not freed here.
        p = std::move(it->second);
        k.processes.erase(it);
        for (SIGNAL* s : p->queue) {
            k.live.erase(s);
            delete s;
        }
    }
    if (p->thread.joinable()) p->thread.join();
}

// A process that ended by itself keeps its entry until Kill, so its result can still be asked for;
// an unknown pid throws std::out_of_range.
bool HasEnded(PROCESS pid) {
    std::lock_guard<std::mutex> g(K().lock);
    return K().processes.at(pid)->ended;
}

std::exception_ptr EndedWith(PROCESS pid) {
    std::lock_guard<std::mutex> g(K().lock);
    return K().processes.at(pid)->endedWith;
}

// Does not mark the caller as waiting, so a process that polls does not count as idle.
SIGNAL* Poll(const SIGSELECT* selection) {
    std::lock_guard<std::mutex> g(K().lock);
    return TakeLocked(SelfLocked(), selection);
}

std::size_t LiveSignals() {
    std::lock_guard<std::mutex> g(K().lock);
    return K().live.size();
}

std::string DebugOutput() {
    std::lock_guard<std::mutex> g(g_debugLock);
    return g_debugText;
}

void DebugOutputClear() {
    std::lock_guard<std::mutex> g(g_debugLock);
    g_debugText.clear();
}

void SetDebugEcho(bool on) {
    std::lock_guard<std::mutex> g(g_debugLock);
    g_debugEcho = on;
}

}  // namespace sim
}  // namespace ose
