// Memory a scheme takes from the host (HostMalloc), owned: it goes back (HostFree) when
// the owner is destroyed, whichever way the scheme's life ends, also after an error
// report left an Initialize or a power-up half done. A scheme keeps these as members;
// its destructor need not free anything by hand.
#pragma once

#include <algorithm>

#include "AlgorithmTypes.h"
#include "FlashProgAPI.h"

// count elements of T in the host's memory, or nothing.
template <class T>
class HostArray {
  public:
    HostArray() = default;
    ~HostArray() { Free(); }
    HostArray(const HostArray&) = delete;
    HostArray& operator=(const HostArray&) = delete;

    // Takes count elements from the host unless an array is held already (it is kept,
    // whatever its size: a scheme allocates once and reuses across Initialize calls).
    // False when the host has no memory; nothing is held then.
    bool Allocate(FlashProgAPI& host, u32 count) {
        if (m_p != nullptr) return true;
        m_p = static_cast<T*>(host.HostMalloc(static_cast<u32>(count * sizeof(T))));
        if (m_p == nullptr) return false;
        m_pHost = &host;
        m_Count = count;
        return true;
    }
    // Allocate, then every element = value.
    bool AllocateFilled(FlashProgAPI& host, u32 count, T value) {
        if (!Allocate(host, count)) return false;
        std::fill(m_p, m_p + m_Count, value);
        return true;
    }
    // Returns the array to the host; nothing when none is held.
    void Free() {
        if (m_p != nullptr) m_pHost->HostFree(m_p);
        m_p = nullptr;
        m_Count = 0;
    }

    T* get() const { return m_p; }
    u32 size() const { return m_Count; }
    explicit operator bool() const { return m_p != nullptr; }
    T& operator[](u32 i) const { return m_p[i]; }

  private:
    FlashProgAPI* m_pHost = nullptr;
    T* m_p = nullptr;
    u32 m_Count = 0;
};

// One host array per socket, all of the same size: page buffers, block maps, flags.
template <class T>
class SocketArrays {
  public:
    // Allocates count elements for every socket that holds none yet; false as soon as
    // the host has no memory (the arrays allocated so far are kept).
    bool Allocate(FlashProgAPI& host, u32 count) {
        for (HostArray<T>& a : m_Arrays)
            if (!a.Allocate(host, count)) return false;
        return true;
    }
    bool AllocateFilled(FlashProgAPI& host, u32 count, T value) {
        for (HostArray<T>& a : m_Arrays)
            if (!a.AllocateFilled(host, count, value)) return false;
        return true;
    }
    void Free() {
        for (HostArray<T>& a : m_Arrays) a.Free();
    }
    // Socket s's array; null when it holds none.
    T* operator[](u32 s) const { return m_Arrays[s].get(); }
    HostArray<T>& Array(u32 s) { return m_Arrays[s]; }

  private:
    HostArray<T> m_Arrays[MAX_SOCKET_NUM];
};

using SocketPages = SocketArrays<u8>;
using SocketMaps = SocketArrays<u32>;
