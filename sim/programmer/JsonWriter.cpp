/*
 * Appends JSON text to one growing string, using a stack of flags, one per open container, to
 * decide where commas and line breaks go. Values, keys and opening brackets first pass through
 * BeforeValue, which settles the separator. Nesting is not checked, so the caller must pair each
 * Begin with its End and each key with one value.
 */
#include "sim/programmer/JsonWriter.h"

namespace sim::programmer {

// The value after a key takes no comma, because Key already ran this for the pair: in
// {"a":1,"b":2} the comma is written before "b". At top level the stack is empty and no separator
// is added.
void JsonWriter::BeforeValue() {
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    if (!m_hasElement.empty()) {
        if (m_hasElement.back()) m_out += ',';
        m_hasElement.back() = true;
        NewLine();
    }
}

void JsonWriter::NewLine() {
    if (m_indent <= 0) return;
    m_out += '\n';
    m_out.append(m_hasElement.size() * static_cast<size_t>(m_indent), ' ');
}

// Needs an open container. The pop comes before the line break so that the bracket lines up with
// its opener: at depth 2 with indent 2 it gets 2 spaces, not 4. An empty container closes on the
// same line.
void JsonWriter::Close(char bracket) {
    const bool hadElement = m_hasElement.back();
    m_hasElement.pop_back();
    if (hadElement) NewLine();
    m_out += bracket;
}

JsonWriter& JsonWriter::BeginObject() {
    BeforeValue();
    m_out += '{';
    m_hasElement.push_back(false);
    return *this;
}

JsonWriter& JsonWriter::EndObject() {
    Close('}');
    return *this;
}

JsonWriter& JsonWriter::BeginArray() {
    BeforeValue();
    m_out += '[';
    m_hasElement.push_back(false);
    return *this;
}

JsonWriter& JsonWriter::EndArray() {
    Close(']');
    return *this;
}

JsonWriter& JsonWriter::Key(std::string_view key) {
    BeforeValue();
    AppendEscaped(m_out, key);
    m_out += m_indent > 0 ? ": " : ":";
    m_afterKey = true;
    return *this;
}

JsonWriter& JsonWriter::String(std::string_view text) {
    BeforeValue();
    AppendEscaped(m_out, text);
    return *this;
}

JsonWriter& JsonWriter::Number(std::uint64_t value) {
    BeforeValue();
    m_out += std::to_string(value);
    return *this;
}

JsonWriter& JsonWriter::Bool(bool value) {
    BeforeValue();
    m_out += value ? "true" : "false";
    return *this;
}

void JsonWriter::AppendEscaped(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (byte < 0x20 || byte >= 0x7F) {
                    out += "\\u00";
                    out += kHex[byte >> 4];
                    out += kHex[byte & 0xF];
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

}  // namespace sim::programmer
