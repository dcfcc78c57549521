// The chip's instruction trace: consecutive cycles of one kind are one line, in the
// words the Linux MTD layer uses for its operation traces. Data directions are the
// controller's, as there: DATA_OUT goes to the chip, DATA_IN comes from it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace sim::nand {

class NandTrace {
  public:
    enum class Run_E : std::uint8_t { NONE, ADDR, TO_CHIP, FROM_CHIP };

    bool On() const { return static_cast<bool>(m_sink); }

    void SetSink(std::function<void(const std::string&)> sink, bool wide) {
        Flush();
        m_sink = std::move(sink);
        m_wide = wide;
    }

    // Dies that see the cycles, shown in front of each line on multi-die chips (0: none).
    void SetDies(std::uint32_t mask) { m_dies = mask; }

    void Command(std::uint8_t cmd) {
        Flush();
        char line[32];
        std::snprintf(line, sizeof line, "CMD [0x%02x]", cmd);
        Emit(line);
    }

    void Cycle(Run_E kind, std::uint16_t value) {
        if (kind != m_run) Flush();
        m_run = kind;
        if (m_count < SHOWN) m_values[m_count] = value;
        ++m_count;
    }

    void Flush() {
        if (m_run == Run_E::NONE) return;
        std::string line;
        char item[16];
        if (m_run == Run_E::ADDR) {
            std::snprintf(item, sizeof item, "ADDR [%u cyc:", m_count);
            line = item;
        } else {
            line = m_run == Run_E::TO_CHIP ? "DATA_OUT [" : "DATA_IN [";
            const unsigned bytes = m_count * (m_wide ? 2u : 1u);
            std::snprintf(item, sizeof item, "%u B%s", bytes, m_count <= SHOWN ? ":" : "");
            line += item;
        }
        if (m_run == Run_E::ADDR || m_count <= SHOWN) {
            const std::uint32_t shown = m_count < SHOWN ? m_count : SHOWN;
            for (std::uint32_t i = 0; i < shown; ++i) {
                std::snprintf(item, sizeof item,
                              m_wide && m_run != Run_E::ADDR ? " 0x%04x" : " 0x%02x", m_values[i]);
                line += item;
            }
            if (m_count > SHOWN) line += " ...";
        }
        line += "]";
        m_run = Run_E::NONE;
        m_count = 0;
        Emit(line);
    }

  private:
    static constexpr std::uint32_t SHOWN = 8;  // values listed before a run shows only its length

    void Emit(const std::string& line) {
        if (!m_sink) return;
        if (m_dies == 0) {
            m_sink(line);
            return;
        }
        char prefix[24];
        std::snprintf(prefix, sizeof prefix, "CE 0x%x: ", m_dies);
        m_sink(prefix + line);
    }

    std::function<void(const std::string&)> m_sink;
    bool m_wide = false;
    std::uint32_t m_dies = 0;
    Run_E m_run = Run_E::NONE;
    std::uint32_t m_count = 0;
    std::uint16_t m_values[SHOWN] = {};
};

}  // namespace sim::nand
