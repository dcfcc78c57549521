/*
 * Drives the module's process by signals: each request is sent, the process runs until it is idle,
 * and its answers are then collected. Handshake and Destroy pick their own answer out of that
 * batch and put the rest into m_pending, which the next Replies call returns first. The clock, the
 * register bus and the module's state are process-wide, so construction sets them up and
 * destruction releases the bus and resets the module.
 */
#include "sim/programmer/Programmer.h"

#include <algorithm>

#include "LmHandshake.h"
#include "platform/hw/hw.h"
#include "sim/SimClock.h"
#include "sim/ose/OseSim.h"
#include "sim/programmer/ModuleView.h"

namespace sim::programmer {

namespace {
const ose::SIGSELECT kSelectAny[] = {0};
}  // namespace

Programmer::Programmer(const ProgrammerConfig& config)
    : m_board(config.board), m_host(m_board, config.host) {
    SimClock::Reset();
    hw::SetBus(&m_board);
    module::ResetForLoad();
}

// Unload comes first because it may have the module destroy its algorithm, which should still find
// the bus installed.
Programmer::~Programmer() {
    Unload();
    module::ResetForLoad();
    hw::SetBus(nullptr);
}

void Programmer::Load() {
    Unload();
    module::ResetForLoad();
    m_module = ose::sim::StartProcess(module::Process());
    m_loaded = true;
    ose::sim::WaitIdle(m_module);
}

// Safe to repeat, since it returns at once when nothing is loaded. Signal 4 is sent only while the
// process still runs and must precede Kill, as a dead process cannot answer. Replies left over
// from this load are dropped.
void Programmer::Unload() {
    if (!m_loaded) return;
    if (m_algorithm != nullptr && !ModuleEnded()) Destroy();
    ose::sim::Kill(m_module);
    m_loaded = false;
    m_algorithm = nullptr;
    m_pending.clear();
}

// When a pointer word is given, bytes must cover kSigPointerOffset plus the pointer word.
void Programmer::Send(ose::SIGSELECT signo, ose::OSBUFSIZE bytes, const void* pointerWord) {
    ose::SIGNAL* s = ose::alloc(bytes, signo);
    if (pointerWord != nullptr) ose::PutPointerWord(s, kSigPointerOffset, pointerWord);
    ose::send(&s, m_module);
}

std::vector<Reply> Programmer::Replies() {
    ose::sim::WaitIdle(m_module);
    std::vector<Reply> out;
    out.swap(m_pending);
    while (ose::SIGNAL* s = ose::sim::Poll(kSelectAny)) {
        // Everything needed is copied out before the buffer is freed.
        out.push_back({ose::signo(s), ose::sigsize(s), ose::GetPointerWord(s, kSigPointerOffset)});
        ose::free_buf(&s);
    }
    return out;
}

bool Programmer::Handshake() {
    // The cast to ProgAPI* must happen before the pointer becomes void*, since the base part may
    // lie at a different address than the SimHost object.
    Send(kSigHandshake, kSigPointerOffset + ose::kPointerWordBytes, static_cast<ProgAPI*>(&m_host));
    std::vector<Reply> replies = Replies();
    auto it = std::find_if(replies.begin(), replies.end(), [](const Reply& r) {
        return r.signo == kSigHandshake && r.bytes == kHandshakeReplyBytes;
    });
    bool answered = it != replies.end();
    if (answered) {
        m_algorithm = static_cast<FlashAlg*>(it->pointer);
        replies.erase(it);
    }
    m_pending.insert(m_pending.end(), replies.begin(), replies.end());
    return answered;
}

// The algorithm pointer is cleared only on a matching answer; otherwise Algorithm() still returns
// the old one.
bool Programmer::Destroy() {
    Send(kSigDestroy, 4);
    std::vector<Reply> replies = Replies();
    auto it = std::find_if(replies.begin(), replies.end(), [](const Reply& r) {
        return r.signo == kSigDestroy && r.bytes == kDestroyReplyBytes;
    });
    const bool answered = it != replies.end();
    if (answered) {
        m_algorithm = nullptr;
        replies.erase(it);
    }
    m_pending.insert(m_pending.end(), replies.begin(), replies.end());
    return answered;
}

bool Programmer::ModuleEnded() const {
    return m_loaded && ose::sim::HasEnded(m_module);
}

// Null when nothing is loaded.
std::exception_ptr Programmer::ModuleError() const {
    return m_loaded ? ose::sim::EndedWith(m_module) : nullptr;
}

}  // namespace sim::programmer
