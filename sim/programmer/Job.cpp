/*
 * Turns job enums and codes into the fixed names the report prints, and condenses recorded steps
 * into verdicts. A socket's verdict is worked out afresh from its steps at each call, and the
 * job's verdict asks the sockets for theirs, so neither is stored and both follow the steps and
 * errors as they are added. The name functions return pointers to string literals, which callers
 * must not free.
 */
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
    // Reached only by a value outside the enumerators; each named operation returned above.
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
    // The code arrives as a plain u32, so a value without a case is possible and still gets a
    // printable name.
    return "unknown";
}

const char* SourceName(ImageSource source) {
    return source == ImageSource::Stream ? "stream" : "window";
}

const char* OutcomeName(SocketOutcome outcome) {
    switch (outcome) {
        case SocketOutcome::Passed:
            return "passed";
        case SocketOutcome::Failed:
            return "failed";
        case SocketOutcome::Aborted:
            return "aborted";
        case SocketOutcome::NotInJob:
            return "not in job";
    }
    return "?";
}

const char* ResultName(u32 result) {
    struct Name {
        u32 result;
        const char* name;
    };
    static constexpr Name kNames[] = {
        {ALG_OK, "ALG_OK"},
        {ALG_ABORTED, "ALG_ABORTED"},
        {ALG_FAIL, "ALG_FAIL"},
        {ALG_ERASE_FAIL, "ALG_ERASE_FAIL"},
        {ALG_BLANK_FAIL, "ALG_BLANK_FAIL"},
        {ALG_PROG_FAIL, "ALG_PROG_FAIL"},
        {ALG_VERIFY_FAIL, "ALG_VERIFY_FAIL"},
        {ALG_READ_FAIL, "ALG_READ_FAIL"},
    };
    for (const Name& n : kNames)
        if (n.result == result) return n.name;
    return "";
}

SocketOutcome SocketResult::Outcome() const {
    if (!active) return SocketOutcome::NotInJob;
    bool aborted = false;
    for (const StepResult& step : steps) {
        // Recorded failures decide before the result code does, so a step that lists one fails the
        // socket even with ALG_OK.
        if (!step.failures.empty()) return SocketOutcome::Failed;
        // An abort is only noted, because a later step may still fail: ALG_ABORTED followed by
        // ALG_PROG_FAIL gives Failed, not Aborted.
        if (step.result == ALG_ABORTED)
            aborted = true;
        else if (step.result != ALG_OK)
            return SocketOutcome::Failed;
    }
    return aborted ? SocketOutcome::Aborted : SocketOutcome::Passed;
}

bool JobResult::Passed() const {
    // Errors come first because a socket without steps counts as passed: when the handshake fails
    // no step is recorded, and only the error makes the job fail.
    if (!errors.empty()) return false;
    for (const SocketResult& socket : sockets)
        if (socket.active && !socket.Passed()) return false;
    return true;
}

}  // namespace sim::programmer
