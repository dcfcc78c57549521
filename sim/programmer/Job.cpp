#include "sim/programmer/Job.h"

namespace sim::programmer {

JobStep StepOf(JobOp op) {
    switch (op) {
        case JobOp::Erase:
            return JobStep::Erase;
        case JobOp::BlankCheck:
            return JobStep::BlankCheck;
        case JobOp::Program:
            return JobStep::Program;
        case JobOp::Verify:
            return JobStep::Verify;
        case JobOp::Read:
            return JobStep::Read;
    }
    return JobStep::Initialize;
}

const char* StepName(JobStep step) {
    switch (step) {
        case JobStep::Initialize:
            return "initialize";
        case JobStep::PowerUp:
            return "powerup";
        case JobStep::IdCheck:
            return "idcheck";
        case JobStep::Erase:
            return "erase";
        case JobStep::BlankCheck:
            return "blank";
        case JobStep::Program:
            return "program";
        case JobStep::Verify:
            return "verify";
        case JobStep::Read:
            return "read";
        case JobStep::PowerDown:
            return "powerdown";
    }
    return "?";
}

const char* DevOpName(u32 devOp) {
    switch (devOp) {
        case AlgorithmTypes::DEV_OP_IDCHECK:
            return "idcheck";
        case AlgorithmTypes::DEV_OP_BLANKCHECK:
            return "blank";
        case AlgorithmTypes::DEV_OP_ERASE:
            return "erase";
        case AlgorithmTypes::DEV_OP_PROGRAM:
            return "program";
        case AlgorithmTypes::DEV_OP_VERIFY:
            return "verify";
        case AlgorithmTypes::DEV_OP_READ:
            return "read";
        case AlgorithmTypes::DEV_OP_BBSCAN:
            return "bbscan";
        case AlgorithmTypes::DEV_OP_NONE:
            return "none";
    }
    return "unknown";
}

const char* SourceName(ImageSource source) {
    return source == ImageSource::Stream ? "stream" : "window";
}

bool SocketResult::Passed() const {
    for (const StepResult& step : steps)
        if (step.result != ALG_OK || !step.failures.empty()) return false;
    return true;
}

bool JobResult::Passed() const {
    if (!errors.empty()) return false;
    for (const SocketResult& socket : sockets)
        if (socket.active && !socket.Passed()) return false;
    return true;
}

}  // namespace sim::programmer
