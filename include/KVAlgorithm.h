// The algorithm base the host holds. The host reaches every algorithm through the
// virtual operations below, declared in the host's slot order (slot 3 first).
#pragma once

#include "AlgorithmTypes.h"
#include "DeviceRecords.h"
#include "FlashProgAPI.h"

class KVAlgorithm : public AlgorithmTypes {
  public:
    // Types 1 and 1.
    KVAlgorithm(DEVPARMS* parms, DEVPINS* pins);
    KVAlgorithm(DEVPARMS* parms, DEVPINS* pins, ALGO_TYPE_E algoType, PROG_API_TYPE_E apiType);

    // Slot 3. Stores the host object; a flash host (APITypeGet() == 2) is also
    // registered with the platform layer, which initialises it once.
    virtual void ProgApiPtrSet(ProgAPI* api);
    // Slot 4. With a host: fetches the register addresses; without one: nothing.
    virtual void Initialize();
    virtual DEVPARMS* GetDevParms();
    virtual DEVPINS* GetDevPins();
    // The stored type word, pool flag (bit 31) included.
    virtual u32 AlgoTypeGet();
    virtual PROG_API_TYPE_E APITypeGet();
    // Slots 9 and 10: the three supplies at the record's values, or off.
    virtual void PowerUp();
    virtual void PowerDown();

    // Destroys an algorithm by its type (the host's signal 4). Null does nothing;
    // pool-placed objects (bit 31 of the stored type) are destroyed in place and
    // their block returned to the pool.
    static void AlgorithmDestruct(KVAlgorithm* view);

  protected:
    // Destroyed only through a derived class (FlashAlg's virtual destructor).
    ~KVAlgorithm() = default;

    // Reports ERR_NOT_SUPPORTED with the given file name and line and no text.
    static void ReportNotSupported(const char* file, u16 line);
    // The same, then `result` for a caller whose report returned (no host).
    template <typename R>
    static R NotSupported(const char* file, u16 line, R result) {
        ReportNotSupported(file, line);
        return result;
    }

    ProgAPI* m_ProgAPI_p = nullptr;
    DEVPARMS* m_DevParms_p;
    DEVPINS* m_DevPins_p;
    u32 m_AlgoType;
    PROG_API_TYPE_E m_ProgAPIType;
    // Filled by Initialize; the three pairs are never read.
    u32 m_BaseAddrA1 = 0;
    u32 m_GangSktBaseAddr1 = 0;
    u32 m_BaseAddrA2 = 0;
    u32 m_GangSktBaseAddr2 = 0;
    u32 m_BaseAddrA3 = 0;
    u32 m_GangSktBaseAddr3 = 0;
    u32 m_CompareDataAddr = 0;  // expected value of the hardware compare
    u32 m_CompareMaskAddr = 0;  // bits the hardware compare leaves out
};
