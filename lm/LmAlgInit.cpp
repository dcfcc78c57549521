#include "lm/LmAlgInit.h"

#include "KVAlgorithm.h"
#include "lm/AlgoCreate.h"

using ose::dbgprintf;

namespace {

constexpr std::uint32_t kProcessPriority = 13;
constexpr std::uint32_t kProcessStackBytes = 4000;

const ose::SIGSELECT kSelectHandshake[] = {1, kSigHandshake};
const ose::SIGSELECT kSelectAny[] = {0};

void ReplyTo(ose::SIGNAL** request, ose::OSBUFSIZE bytes, ose::SIGSELECT number,
             const void* pointer) {
    ose::SIGNAL* reply = ose::alloc(bytes, number);
    if (pointer != nullptr) ose::PutPointerWord(reply, kSigPointerOffset, pointer);
    ose::send(&reply, ose::sender(request));
}

// Waits for signal 3 only (others stay queued), hands the host object to the
// algorithm and answers with the algorithm view.
void Handshake(FlashAlg* algorithm) {
    ose::SIGNAL* request = ose::receive(kSelectHandshake);
    dbgprintf("LmAlgInit():  Received ptr to ProgAPI\n");
    // A request too short for the pointer word reads as no host.
    auto* api = static_cast<ProgAPI*>(ose::GetPointerWord(request, kSigPointerOffset));
    algorithm->ProgApiPtrSet(api);
    ReplyTo(&request, kHandshakeReplyBytes, kSigHandshake, algorithm);
    dbgprintf("LmAlgInit():  Sent ptr to KVAlgorithm.\n");
    ose::free_buf(&request);
}

}  // namespace

const ose::ProcessDescriptor lm_alg_main_process = {"lm_alg_main", lm_alg_main, kProcessPriority,
                                                    kProcessStackBytes};

void lm_alg_main() {
    LmAlgInit();
}

void LmAlgInit() {
    FlashAlg* algorithm = AlgoCreate();
    if (algorithm == nullptr)
        dbgprintf("LmAlgInit():  Unable to create algorithm.\n");
    else
        Handshake(algorithm);
    for (;;) {
        ose::SIGNAL* request = ose::receive(kSelectAny);
        if (ose::signo(request) == kSigDestroy) {
            KVAlgorithm::AlgorithmDestruct(algorithm);
            algorithm = nullptr;
            ReplyTo(&request, kDestroyReplyBytes, kSigDestroy, nullptr);
        } else {
            dbgprintf("LmAlgInit(): Received unknown signal\n");
        }
        ose::free_buf(&request);
    }
}
