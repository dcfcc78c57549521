// 64-bit device descriptions (sector groups, 64-bit parameters); null where a
// device has none.
#pragma once

#include "DeviceRecords.h"

class Alg64 {
  public:
    Alg64(DEVSECTORGROUPS* groups, DEVPARMS_64* parms64)
        : m_DevSectorGroups_p(groups), m_DevParms64_p(parms64) {}
    virtual DEVSECTORGROUPS* GetDevSectorGroups() { return m_DevSectorGroups_p; }
    virtual DEVPARMS_64* GetDevParms64() { return m_DevParms64_p; }
    virtual ~Alg64() = default;

  protected:
    DEVSECTORGROUPS* m_DevSectorGroups_p;
    DEVPARMS_64* m_DevParms64_p;
};
