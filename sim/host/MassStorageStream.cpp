/*
 * Keeps one read position in a borrowed image and moves it from two sides: Seek on a command, Fill
 * as bytes are loaded. Both feed the same check, and Fill passes its range to NoteLoad, which
 * builds the run list that ConsumedOnceInOrder judges. Open has to come first, as it supplies the
 * image and resets position and check.
 */
#include "sim/host/MassStorageStream.h"

#include <algorithm>
#include <cstring>
#include <sstream>

namespace sim::host {

void MassStorageStream::Open(const std::vector<u8>* image) {
    m_image = image;
    m_position = 0;
    m_check = {};
}

void MassStorageStream::Close() {
    // Position and check survive closing, so the runs can still be judged afterwards; Length() is
    // 0 from here on.
    m_image = nullptr;
}

bool MassStorageStream::Seek(u32 cmd, u64* state, u64* position, u64* extra) {
    if (position == nullptr) {
        ++m_check.badCommands;
        return false;
    }
    switch (cmd) {
        case MS_CMD_QUERY:
            if (state != nullptr) *state = IsOpen() ? kMassStorageReady : 0;
            *position = m_position;
            if (extra != nullptr) *extra = Length();
            return true;
        case MS_CMD_SEEK:
            // A position equal to the length is accepted; the next Fill then yields nothing but
            // 0xFF.
            if (!IsOpen() || *position > Length()) {
                ++m_check.refusedSeeks;
                return false;
            }
            ++m_check.seeks;
            m_position = *position;
            return true;
        case MS_CMD_ADVANCE:
            ++m_check.advances;
            if (*position != m_position) ++m_check.advanceMismatches;
            // Taken even after a mismatch, so the next load and the next advance are measured from
            // the module's figure.
            m_position = *position;
            return IsOpen();
        default:
            ++m_check.badCommands;
            return false;
    }
}

void MassStorageStream::Fill(u8* dst, u32 bytes) {
    std::memset(dst, 0xFF, bytes);
    if (!IsOpen()) {
        ++m_check.badCommands;
        return;
    }
    const u64 start = m_position;
    const u64 length = Length();
    if (start < length) {
        const u64 n = std::min<u64>(bytes, length - start);
        std::memcpy(dst, m_image->data() + start, static_cast<std::size_t>(n));
    }
    const u64 end = start + bytes;
    // With length 1000, start 768 and 512 bytes, 232 bytes are copied, end is 1280 and 280 bytes
    // count as past the end. The max keeps a load that starts beyond the image from counting more
    // than its own bytes.
    if (end > length) m_check.bytesPastEnd += end - std::max(start, length);
    m_position = end;
    ++m_check.loads;
    m_check.bytes += bytes;
    NoteLoad(start, end);
}

void MassStorageStream::NoteLoad(u64 start, u64 end) {
    std::vector<StreamRun>& runs = m_check.runs;
    if (!runs.empty() && runs.back().end == start) {
        runs.back().end = end;
    } else {
        runs.push_back({start, end});
    }
}

bool MassStorageStream::ConsumedOnceInOrder(u64 start, u64 end) const {
    const StreamCheck& c = m_check;
    if (c.refusedSeeks != 0 || c.advanceMismatches != 0 || c.badCommands != 0) return false;
    // Runs include bytes served past the image, so a caller whose last load overshoots must pass
    // that load's end, not the image length.
    if (start == end) return c.runs.empty();
    return c.runs.size() == 1 && c.runs[0] == StreamRun{start, end};
}

std::string MassStorageStream::Describe() const {
    std::ostringstream out;
    const StreamCheck& c = m_check;
    out << "stream at " << m_position << " of " << Length() << ": " << c.loads << " loads, "
        << c.bytes << " bytes (" << c.bytesPastEnd << " past the end), " << c.seeks << " seeks ("
        << c.refusedSeeks << " refused), " << c.advances << " advances (" << c.advanceMismatches
        << " mismatched), " << c.badCommands << " bad commands; runs:";
    for (const StreamRun& r : c.runs) out << " [" << r.start << ", " << r.end << ")";
    return out.str();
}

}  // namespace sim::host
