// A small streaming JSON writer for the job report: objects, arrays, strings, numbers
// and booleans, with commas placed by the writer. Strings are escaped so that any byte
// sequence gives valid JSON: quote, backslash and control characters are escaped, and
// bytes from 0x80 up are written as \u00XX (read as Latin-1), since module texts are
// not promised to be UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sim::programmer {

class JsonWriter {
  public:
    // indent > 0: each element on a line of its own, indented by that many spaces a level.
    explicit JsonWriter(int indent = 0) : m_indent(indent) {}

    JsonWriter& BeginObject();
    JsonWriter& EndObject();
    JsonWriter& BeginArray();
    JsonWriter& EndArray();
    // Inside an object: the key of the next value.
    JsonWriter& Key(std::string_view key);
    JsonWriter& String(std::string_view text);
    JsonWriter& Number(std::uint64_t value);
    JsonWriter& Bool(bool value);

    // The text written so far; complete once every object and array is closed.
    const std::string& Text() const { return m_out; }

    static void AppendEscaped(std::string& out, std::string_view text);

  private:
    void BeforeValue();
    void NewLine();
    void Close(char bracket);

    int m_indent;

    std::string m_out;
    // One entry per open container: true once it holds an element.
    std::vector<bool> m_hasElement;
    bool m_afterKey = false;
};

}  // namespace sim::programmer
