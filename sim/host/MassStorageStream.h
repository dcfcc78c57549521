// The host's mass-storage stream: the job's image as one byte stream with a read
// position, as the programmer's mass storage hands it to the Super-Boost engine.
//
// The engine pulls bytes (Fill) from the position on, in 512-byte units; the module
// steers the position through MassStorageSeek:
//   cmd 1 query:   *state = 1 when the stream is open (0 when not), *position = the
//                  current position, *extra = the stream's length; true.
//   cmd 3 seek:    the position becomes *position; false when the stream is closed or
//                  *position lies past its end (nothing changes then).
//   cmd 2 advance: the module tells how far it consumed the stream; the position
//                  becomes *position. It should already be there (the engine's loads
//                  moved it): a different value is counted as a mismatch.
// Any other command answers false and is counted.
//
// Bytes asked for past the end of the image are served as 0xFF (the erased pages the
// host's windows hold past the image's end) and counted.
//
// The running check: every load either continues where the previous one ended or
// starts a new run; Runs() lists the runs, so one pass over the whole image in order
// is exactly one run [start, end), a skipped stretch shows as a gap between two runs
// and a re-read as a run that starts before the previous one ended.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "AlgorithmTypes.h"

namespace sim::host {

// MassStorageSeek commands.
enum MassStorageCmd : u32 {
    MS_CMD_QUERY = 1,
    MS_CMD_ADVANCE = 2,
    MS_CMD_SEEK = 3,
};
// Stream state answered by the query.
constexpr u64 kMassStorageReady = 1;

struct StreamRun {
    u64 start = 0;
    u64 end = 0;  // exclusive
    bool operator==(const StreamRun& o) const { return start == o.start && end == o.end; }
};

struct StreamCheck {
    u64 loads = 0;                // Fill calls served
    u64 bytes = 0;                // bytes served, including those past the end
    u64 bytesPastEnd = 0;         // bytes asked for past the image's end (served as 0xFF)
    u64 seeks = 0;                // cmd 3 that were accepted
    u64 refusedSeeks = 0;         // cmd 3 answered false
    u64 advances = 0;             // cmd 2
    u64 advanceMismatches = 0;    // cmd 2 whose position was not where the loads had got to
    u64 badCommands = 0;          // unknown commands, null arguments
    std::vector<StreamRun> runs;  // consecutive loads merged, in load order
};

class MassStorageStream {
  public:
    // The stream reads `image`, which must outlive the stream's use (the host's own
    // image). Opening sets the position to 0 and clears the check.
    void Open(const std::vector<u8>* image);
    void Close();
    bool IsOpen() const { return m_image != nullptr; }

    u64 Position() const { return m_position; }
    u64 Length() const { return m_image ? m_image->size() : 0; }

    // The host interface operation.
    bool Seek(u32 cmd, u64* state, u64* position, u64* extra);
    // The engine's load: `bytes` bytes from the position on into dst; the position
    // advances. A closed stream serves 0xFF and counts a bad command.
    void Fill(u8* dst, u32 bytes);
    // Fill as the engine model's byte source.
    std::function<void(u8*, u32)> Source() {
        return [this](u8* dst, u32 bytes) { Fill(dst, bytes); };
    }

    const StreamCheck& Check() const { return m_check; }
    // Forgets the check (for instance between two passes over the image); the
    // position stays.
    void ResetCheck() { m_check = {}; }
    // True when the check shows exactly one run over [start, end), no refused seek, no
    // advance mismatch and no bad command.
    bool ConsumedOnceInOrder(u64 start, u64 end) const;
    // The check in a line, for failure messages.
    std::string Describe() const;

  private:
    void NoteLoad(u64 start, u64 end);

    const std::vector<u8>* m_image = nullptr;
    u64 m_position = 0;
    StreamCheck m_check;
};

}  // namespace sim::host
