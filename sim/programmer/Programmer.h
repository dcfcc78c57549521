// The simulated programmer: the board, the host engine and the loaded module, and
// the host's side of the signal protocol. One programmer at a time (it installs the
// register bus and owns the module's process-wide state while it lives).
//
// Loading starts the module's process as the target's start-up does; the handshake
// hands the host object over and receives the algorithm view; destruction (signal 4)
// has the module destroy it. The job operations (power-up, erase, program, ...)
// build on Algorithm() and Host().
#pragma once

#include <exception>
#include <vector>

#include "FlashAlg.h"
#include "platform/ose/ose.h"
#include "sim/board/Board.h"
#include "sim/host/SimHost.h"

namespace sim::programmer {

struct ProgrammerConfig {
    board::BoardConfig board;
    host::HostConfig host;
};

// A signal the module sent to the host's process.
struct Reply {
    ose::SIGSELECT signo;
    ose::OSBUFSIZE bytes;
    void* pointer;  // word 1 as a pointer word, null when the signal is too short
};

class Programmer {
  public:
    explicit Programmer(const ProgrammerConfig& config = {});
    // Destroys an algorithm still alive (signal 4), ends the module's process and
    // uninstalls the bus.
    ~Programmer();
    Programmer(const Programmer&) = delete;
    Programmer& operator=(const Programmer&) = delete;

    board::Board& Board() { return m_board; }
    host::SimHost& Host() { return m_host; }

    // A fresh load: the platform layer starts unregistered, the module's process
    // starts and runs until it waits for a signal.
    void Load();
    // Signal 3 with the host object; true when the module answered with the
    // algorithm view (then Algorithm() holds it). Other replies are kept.
    bool Handshake();
    // Signal 4; true when a 4-byte signal 4 came back.
    bool Destroy();
    FlashAlg* Algorithm() const { return m_algorithm; }

    // Lower level: send a signal of `bytes` bytes with an optional pointer word 1,
    // and collect every signal the module has sent once it waits again.
    void Send(ose::SIGSELECT signo, ose::OSBUFSIZE bytes, const void* pointerWord = nullptr);
    std::vector<Reply> Replies();

    // The module's process ended (an error report thrown out of the handshake, say).
    bool ModuleEnded() const;
    std::exception_ptr ModuleError() const;

  private:
    void Unload();

    board::Board m_board;
    host::SimHost m_host;
    bool m_loaded = false;
    ose::PROCESS m_module = 0;
    FlashAlg* m_algorithm = nullptr;
    std::vector<Reply> m_pending;
};

}  // namespace sim::programmer
