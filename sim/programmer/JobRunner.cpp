#include "sim/programmer/JobRunner.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>
#include <string>

#include "AlgImagePaging.h"
#include "FlashAlg.h"
#include "ImagePageInfo.h"
#include "sim/SimClock.h"
#include "sim/host/SimHost.h"
#include "sim/nand/NandChip.h"
#include "sim/programmer/JobDevices.h"
#include "sim/programmer/ModuleView.h"

namespace sim::programmer {
namespace {

using host::CurOperation;

// BlockEnableGet/Set kind of program, verify and read (kind 0 is erase).
constexpr u32 kHostKindProgram = 1;

// The result a socket sees for a step in which it failed while the module's call
// itself went on (the host answered "continue").
u32 StepFailCode(JobStep step) {
    switch (step) {
        case JobStep::Erase:
            return ALG_ERASE_FAIL;
        case JobStep::BlankCheck:
            return ALG_BLANK_FAIL;
        case JobStep::Program:
            return ALG_PROG_FAIL;
        case JobStep::Verify:
            return ALG_VERIFY_FAIL;
        case JobStep::Read:
            return ALG_READ_FAIL;
        default:
            return ALG_FAIL;
    }
}

bool Chosen(const JobSpec& jobSpec, JobOp op) {
    return std::find(jobSpec.ops.begin(), jobSpec.ops.end(), op) != jobSpec.ops.end();
}

class JobRun {
  public:
    explicit JobRun(const JobSpec& jobSpec) : m_spec(jobSpec), m_devices(jobSpec) {}

    JobResult Run() {
        StartResult();
        if (m_devices.Load(m_errors)) {
            RunSteps();
            m_devices.Unload(m_errors);
        }
        FinishResult();
        return std::move(m_result);
    }

  private:
    void RunSteps() {
        if (!Step(JobStep::Initialize, CurOperation::CUR_OP_NONE, [&] {
                m_devices.Algorithm().Initialize();
                return u32{ALG_OK};
            }))
            return;
        const bool powered = Step(JobStep::PowerUp, CurOperation::CUR_OP_NONE, [&] {
            m_devices.Algorithm().PowerUp();
            return u32{ALG_OK};
        });
        if (m_poweredUp) CollectBadBlocks();
        if (powered &&
            Step(JobStep::IdCheck, CurOperation::CUR_OP_IDCHECK,
                 [&] { return u32{m_devices.Algorithm().IDCheck() ? ALG_OK : ALG_FAIL}; }) &&
            SchemeHoldsImage())
            RunOperations();
        if (m_poweredUp)
            Step(JobStep::PowerDown, CurOperation::CUR_OP_NONE, [&] {
                m_devices.Algorithm().PowerDown();
                return u32{ALG_OK};
            });
    }

    // A program or verify job whose image has data in blocks past those the scheme
    // programs would leave that data off every device and still pass: refused before
    // any device is touched (erased pages past the scheme's room are no data).
    bool SchemeHoldsImage() {
        if (!Chosen(m_spec, JobOp::Program) && !Chosen(m_spec, JobOp::Verify)) return true;
        const std::optional<u32> schemeBlocks = module::SchemeProgBlocks();
        if (!schemeBlocks || *schemeBlocks >= ImageBlocks()) return true;
        const std::optional<u64> block = FirstDataBlockFrom(*schemeBlocks);
        if (!block) return true;
        RefuseJob("the image has data in block " + std::to_string(*block) + ", past the " +
                  std::to_string(*schemeBlocks) +
                  " blocks the scheme programs; no device was erased or programmed");
        return false;
    }

    // The first block from `first` on in which the image holds a byte other than 0xFF.
    std::optional<u64> FirstDataBlockFrom(u32 first) const {
        const auto from =
            m_spec.image.begin() + static_cast<std::ptrdiff_t>(u64{first} * BlockBytes());
        const auto data =
            std::find_if(from, m_spec.image.end(), [](u8 byte) { return byte != 0xFF; });
        if (data == m_spec.image.end()) return std::nullopt;
        return static_cast<u64>(data - m_spec.image.begin()) / BlockBytes();
    }

    // The job's own error; every socket still in it is aborted at its first operation.
    void RefuseJob(std::string text) {
        m_errors.push_back({ERR_RUNTIME, 0, kJobErrorFile, std::move(text)});
        const auto first = std::find_if(kProductionOrder.begin(), kProductionOrder.end(),
                                        [&](JobOp op) { return Chosen(m_spec, op); });
        const JobStep step = first == kProductionOrder.end() ? JobStep::Program : StepOf(*first);
        for (unsigned i = 0; i < MAX_SOCKET_NUM; ++i)
            if (InJob() & (1u << i)) m_result.sockets[i].steps.push_back({step, ALG_ABORTED, {}});
    }

    // The chosen operations in production order; the first that ends the job ends it.
    void RunOperations() {
        for (JobOp op : kProductionOrder) {
            if (!Chosen(m_spec, op)) continue;
            if (!RunOperation(op)) return;
        }
    }

    bool RunOperation(JobOp op) {
        FlashAlg& alg = m_devices.Algorithm();
        AlgImagePaging& paging = m_devices.Paging();
        const JobStep step = StepOf(op);
        switch (op) {
            case JobOp::Erase:
                return WholeDeviceStep(step, CurOperation::CUR_OP_ERASE,
                                       [&] { return alg.Erase(); });
            case JobOp::BlankCheck:
                return WholeDeviceStep(step, CurOperation::CUR_OP_BLANKCHECK,
                                       [&] { return alg.BlankCheck(); });
            case JobOp::Program:
                return Step(step, CurOperation::CUR_OP_PROGRAM, [&] {
                    return FeedImage(step, [&](ImagePageInfo& w) { return paging.Program(w); });
                });
            case JobOp::Verify:
                // Verify after a program of the same job belongs to its program-and-verify
                // pass; on its own it is a plain verify.
                return Step(step,
                            Chosen(m_spec, JobOp::Program) ? CurOperation::CUR_OP_PROGRAM_VERIFY
                                                           : CurOperation::CUR_OP_VERIFY,
                            [&] {
                                return FeedImage(
                                    step, [&](ImagePageInfo& w) { return paging.Verify(w); });
                            });
            case JobOp::Read:
                return ReadBackAll();
        }
        return false;
    }

    // One call over the whole device: progress at its start and its end.
    template <class Call>
    bool WholeDeviceStep(JobStep step, int curOp, Call call) {
        return Step(step, curOp, [&] {
            Progress(step, 0, DeviceBlocks());
            const u32 result = call();
            Progress(step, DeviceBlocks(), DeviceBlocks());
            return result;
        });
    }

    // ---- the image in windows -------------------------------------------------------

    u32 BlockBytes() const {
        return m_devices.Geometry().pagesPerBlock * m_devices.Geometry().PageBytes();
    }
    u32 DeviceBlocks() const { return m_devices.Geometry().blocks * m_devices.Geometry().dies; }
    u32 ImageBlocks() const {
        return static_cast<u32>((m_spec.image.size() + BlockBytes() - 1) / BlockBytes());
    }

    // The host's buffer for blocks [first, first + count): the image bytes (withImage),
    // the pages past the image's end erased. One buffer serves every window of the job,
    // so that each window does not pay for memory fresh from the system; it is sized to
    // the window exactly.
    std::vector<u8>& WindowBuffer(u32 first, u32 count, bool withImage) {
        const u64 size = u64{count} * BlockBytes();
        if (m_window.size() != size) m_window = std::vector<u8>(size);
        const u64 from = u64{first} * BlockBytes();
        u64 bytes = 0;
        if (withImage && from < m_spec.image.size()) {
            bytes = std::min<u64>(size, m_spec.image.size() - from);
            std::memcpy(m_window.data(), m_spec.image.data() + from, bytes);
        }
        std::memset(m_window.data() + bytes, 0xFF, size - bytes);
        return m_window;
    }

    static ImagePageInfo Window(std::vector<u8>& buffer, u64 offset, u32 first, u32 count) {
        ImagePageInfo info;
        info.pData = buffer.data();
        info.pDataLast = buffer.data() + buffer.size() - 1;
        info.ImageOffsetLo = static_cast<u32>(offset);
        info.ImageOffsetHi = static_cast<u32>(offset >> 32);
        info.FirstBlock = first;
        info.NumBlocks = count;
        return info;
    }

    struct WindowRange {
        u32 first;
        u32 count;
        bool pastImage;  // wholly past the image's end: the host's data there is erased
    };

    // The windows of a step: the image's blocks, and for program and verify (`withImage`)
    // every block past the image's end, below the scheme's block count, that the scheme
    // itself selected for the host (a table or patch block it writes after the image).
    // Blocks past the image nobody selected are left alone. Runs of adjacent blocks go
    // into one window of at most windowBlocks blocks.
    std::vector<WindowRange> Windows(bool withImage) const {
        const u32 per = std::max<u32>(1, m_spec.windowBlocks);
        std::vector<WindowRange> windows;
        const u32 blocks = ImageBlocks();
        for (u32 first = 0; first < blocks; first += per)
            windows.push_back({first, std::min(per, blocks - first), false});
        const std::optional<u32> schemeBlocks = module::SchemeProgBlocks();
        if (!withImage || !schemeBlocks || *schemeBlocks <= blocks) return windows;
        for (u32 block :
             m_devices.Host().ModuleSelectedBlocks(kHostKindProgram, blocks, *schemeBlocks)) {
            WindowRange* last = windows.empty() ? nullptr : &windows.back();
            if (last && last->pastImage && last->first + last->count == block && last->count < per)
                ++last->count;
            else
                windows.push_back({block, 1, true});
        }
        return windows;
    }

    // Hands the image to `call` window by window, stopping at the first result that is
    // not ALG_OK, and returns the last result. For program and verify the host's buffer
    // holds the image (`withImage`); for a read it starts erased and `done` gets it, with
    // its image offset, after the call. `mark` adjusts a window over the image (not one
    // wholly past it) before the call.
    template <class Call, class Done, class Mark>
    u32 FeedWindows(JobStep step, bool withImage, Call call, Done done, Mark mark) {
        const std::vector<WindowRange> windows = Windows(withImage);
        u32 total = 0;
        for (const WindowRange& w : windows) total += w.count;
        u32 fed = 0;
        for (const WindowRange& w : windows) {
            const u64 offset = u64{w.first} * BlockBytes();
            std::vector<u8>& buffer = WindowBuffer(w.first, w.count, withImage);
            ImagePageInfo info = Window(buffer, offset, w.first, w.count);
            if (!w.pastImage) mark(info);
            const u32 result = call(info);
            done(buffer, offset);
            fed += w.count;
            Progress(step, fed, total);
            if (result != ALG_OK) return result;
        }
        return ALG_OK;
    }

    // Program and verify: the image in windows, each marked as coming through the
    // mass-storage stream in a stream job, whose pass over the stream is recorded
    // (also when the module's error report ends it).
    template <class Call>
    u32 FeedImage(JobStep step, Call call) {
        if (m_spec.source != ImageSource::Stream)
            return FeedWindows(
                step, true, call, [](const std::vector<u8>&, u64) {}, [](ImagePageInfo&) {});
        host::MassStorageStream& stream = m_devices.Host().MassStorage();
        stream.ResetCheck();
        struct RecordPass {
            ~RecordPass() { passes.push_back({step, stream.Check()}); }
            std::vector<StreamPass>& passes;
            JobStep step;
            const host::MassStorageStream& stream;
        } record{m_result.stream, step, stream};
        // The stream holds the image alone: a window past its end comes from the buffer.
        return FeedWindows(
            step, true, call, [](const std::vector<u8>&, u64) {},
            [](ImagePageInfo& w) { w.SourceKind = ImagePageInfo::SOURCE_MASS_STORAGE; });
    }

    // ---- read back, one socket at a time ------------------------------------------------

    bool ReadBackAll() {
        for (unsigned i = 0; i < MAX_SOCKET_NUM; ++i) {
            if (!(m_devices.Host().JobSockets() & ~m_devices.Host().FailedSockets() & (1u << i)))
                continue;
            if (!ReadBackSocket(i)) return false;
        }
        return true;
    }

    bool ReadBackSocket(unsigned socket) {
        std::vector<u8> readback(m_spec.image.size(), 0xFF);
        m_devices.SelectReadSocket(socket);
        const bool goOn = Step(
            JobStep::Read, CurOperation::CUR_OP_READ,
            [&] {
                return FeedWindows(
                    JobStep::Read, false,
                    [&](ImagePageInfo& w) { return m_devices.Paging().Read(w); },
                    [&](const std::vector<u8>& buffer, u64 offset) {
                        const u64 keep = std::min<u64>(buffer.size(), readback.size() - offset);
                        std::memcpy(readback.data() + offset, buffer.data(), keep);
                    },
                    [](ImagePageInfo&) {});
            },
            1u << socket);
        m_devices.SelectGang();
        m_result.sockets[socket].readback = std::move(readback);
        return goOn;
    }

    // ---- steps and their per-socket results -------------------------------------------

    u32 InJob() const {
        return m_devices.Host().JobSockets() & ~m_devices.Host().FailedSockets() & 0xF;
    }

    // Runs one step for the sockets still in the job (or those of `only`), records per
    // socket its result and the failures the module reported, and tells whether the job
    // goes on: no module error, a call result of ALG_OK and a socket left.
    template <class Call>
    bool Step(JobStep step, int curOp, Call call, u32 only = 0xF) {
        host::SimHost& host = m_devices.Host();
        host.SetCurOperation(curOp);
        const size_t before = host.SocketFailures().size();
        m_stepLines = host.EventLog().size();
        const u32 sockets = InJob() & only;
        u32 result = ALG_FAIL;
        bool error = false;
        try {
            result = call();
            if (step == JobStep::PowerUp) m_poweredUp = true;
        } catch (const host::HostError& e) {
            m_errors.push_back({e.code, e.line, e.file, e.text});
            error = true;
            // Power-up failed after the supplies went on: power down all the same.
            if (step == JobStep::PowerUp) m_poweredUp = true;
        }
        host.SetCurOperation(CurOperation::CUR_OP_NONE);
        Record(step, sockets, result, before);
        return !error && result == ALG_OK && InJob() != 0;
    }

    void Record(JobStep step, u32 sockets, u32 result, size_t firstFailure) {
        const auto& failures = m_devices.Host().SocketFailures();
        const bool othersFailed = failures.size() > firstFailure;
        for (unsigned i = 0; i < MAX_SOCKET_NUM; ++i) {
            if (!(sockets & (1u << i))) continue;
            StepResult entry;
            entry.step = step;
            for (size_t f = firstFailure; f < failures.size(); ++f) {
                if (!(failures[f].socketMask & 0xF & (1u << i))) continue;
                entry.failures.push_back({failures[f].op, failures[f].address,
                                          DeviceBlock(failures[f].op, failures[f].address, i),
                                          failures[f].expected, Cause(f, firstFailure, i)});
            }
            entry.result = result;
            if (!entry.failures.empty()) {
                if (result == ALG_OK) entry.result = StepFailCode(step);
            } else if (result != ALG_OK && othersFailed) {
                // The call ended because another socket failed and the host stopped the
                // job: on this socket the operation was cut short, not failed.
                entry.result = ALG_ABORTED;
            }
            m_result.sockets[i].steps.push_back(std::move(entry));
        }
    }

    // The cause of failure `f` on `socket`: the last line the module posted about the
    // socket between the step's start (or the failure reported before) and the report,
    // leaving out the bad-block listing, which names every socket; else a device still
    // busy when it was reported.
    std::string Cause(size_t f, size_t firstFailure, unsigned socket) const {
        const auto& failures = m_devices.Host().SocketFailures();
        const auto& log = m_devices.Host().EventLog();
        const size_t from = f == firstFailure ? m_stepLines : failures[f - 1].eventLines;
        const std::string name = "Skt" + std::to_string(SocketNumber(socket));
        for (size_t n = std::min(failures[f].eventLines, log.size()); n > from; --n) {
            std::string line = log[n - 1];
            const size_t at = line.find(name);
            if (at == std::string::npos) continue;
            const size_t after = at + name.size();
            if (after < line.size() && std::isdigit(static_cast<unsigned char>(line[after])))
                continue;
            if (line.compare(after, 12, " bad blocks=") == 0) continue;
            while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back())))
                line.pop_back();
            return line;
        }
        if (m_devices.Chip(socket)->Busy()) return "the device stayed busy";
        return "";
    }

    // The block on socket `socket`'s device of a failure the host was told about at
    // logical address `address`: the scheme's translation for the operations that go
    // through it; the address's own block for the others.
    u32 DeviceBlock(u32 devOp, u32 address, unsigned socket) const {
        const u32 block = address >> 12;
        const bool translated =
            devOp == AlgorithmTypes::DEV_OP_PROGRAM || devOp == AlgorithmTypes::DEV_OP_VERIFY ||
            devOp == AlgorithmTypes::DEV_OP_BLANKCHECK ||
            (devOp == AlgorithmTypes::DEV_OP_ERASE && m_devices.EraseThroughScheme());
        if (!translated) return block;
        const auto device = module::TranslateBlock(block);
        return device ? (*device)[socket] : block;
    }

    void CollectBadBlocks() {
        for (unsigned i = 0; i < MAX_SOCKET_NUM; ++i)
            if (m_spec.socketMask & (1u << i))
                m_result.sockets[i].badBlocks = m_devices.BadBlocks(i);
    }

    void Progress(JobStep step, u32 done, u32 total) const {
        if (m_spec.progress) m_spec.progress(step, done, total);
    }

    // ---- the result ------------------------------------------------------------------

    void StartResult() {
        SimClock::Reset();
        m_result.schemeId = m_spec.scheme;
        m_result.source = m_spec.source;
        m_result.seed = m_spec.seed;
        for (unsigned i = 0; i < MAX_SOCKET_NUM; ++i) {
            m_result.sockets[i].index = i;
            m_result.sockets[i].active = (m_spec.socketMask >> i) & 1;
        }
    }

    void FinishResult() {
        m_result.errors = std::move(m_errors);
        m_result.eventLog = m_devices.Host().EventLog();
        m_result.simulatedTimeUs = SimClock::NowUs();
        m_result.schemeName = m_devices.SchemeName();
        const std::vector<std::string>& asked = m_devices.Host().OptionQueries();
        for (const auto& [name, value] : m_spec.options) {
            const bool read = std::find(asked.begin(), asked.end(), name) != asked.end();
            const bool listed =
                std::find(m_result.unreadOptions.begin(), m_result.unreadOptions.end(), name) !=
                m_result.unreadOptions.end();
            if (!read && !listed) m_result.unreadOptions.push_back(name);
        }
        for (unsigned i = 0; i < MAX_SOCKET_NUM; ++i) {
            SocketResult& socket = m_result.sockets[i];
            if (!socket.active) continue;
            socket.device = m_devices.Chip(i);
            socket.chip = m_devices.ChipStatistics(i);
        }
    }

    const JobSpec& m_spec;
    JobDevices m_devices;
    JobResult m_result;
    std::vector<ErrorRecord> m_errors;
    bool m_poweredUp = false;
    size_t m_stepLines = 0;    // event-log lines before the running step
    std::vector<u8> m_window;  // the host's buffer of the window being fed
};

}  // namespace

JobResult RunJob(const JobSpec& jobSpec) {
    return JobRun(jobSpec).Run();
}

}  // namespace sim::programmer
