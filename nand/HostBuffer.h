// A buffer of the host's memory owned for one operation: returned to the host on every
// way out, also when an error report leaves the operation. get() is null when the
// host had nothing (or none was asked for).
#pragma once

#include <cstring>

#include "FlashProgAPI.h"

class HostBuffer {
  public:
    explicit HostBuffer(FlashProgAPI& host) : m_host(&host) {}
    HostBuffer(FlashProgAPI& host, u32 bytes, u8 fill)
        : m_host(&host), m_p(static_cast<u8*>(host.HostMalloc(bytes))) {
        if (m_p != nullptr) std::memset(m_p, fill, bytes);
    }
    HostBuffer(HostBuffer&& other) noexcept : m_host(other.m_host), m_p(other.m_p) {
        other.m_p = nullptr;
    }
    HostBuffer(const HostBuffer&) = delete;
    HostBuffer& operator=(const HostBuffer&) = delete;
    HostBuffer& operator=(HostBuffer&&) = delete;
    ~HostBuffer() {
        if (m_p != nullptr) m_host->HostFree(m_p);
    }
    u8* get() const { return m_p; }
    // The buffer as 16-bit words (host memory is at least word-aligned).
    u16* words() const { return reinterpret_cast<u16*>(m_p); }

  private:
    FlashProgAPI* m_host;
    u8* m_p = nullptr;
};
