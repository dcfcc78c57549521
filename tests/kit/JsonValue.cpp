#include "kit/JsonValue.h"

#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace testkit {

class JsonParser {
  public:
    explicit JsonParser(const std::string& text) : m_text(text) {}

    JsonValue Document() {
        JsonValue value = Value();
        SkipSpace();
        if (m_pos != m_text.size()) Fail("text after the value");
        return value;
    }

  private:
    [[noreturn]] void Fail(const std::string& what) const {
        throw std::runtime_error("JSON: " + what + " at offset " + std::to_string(m_pos));
    }
    void SkipSpace() {
        while (m_pos < m_text.size() && (m_text[m_pos] == ' ' || m_text[m_pos] == '\n' ||
                                         m_text[m_pos] == '\r' || m_text[m_pos] == '\t'))
            ++m_pos;
    }
    char Peek() {
        SkipSpace();
        if (m_pos >= m_text.size()) Fail("unexpected end");
        return m_text[m_pos];
    }
    void Expect(char c) {
        if (Peek() != c) Fail(std::string("expected '") + c + "'");
        ++m_pos;
    }
    bool Literal(const char* word) {
        const std::string w(word);
        if (m_text.compare(m_pos, w.size(), w) != 0) return false;
        m_pos += w.size();
        return true;
    }

    JsonValue Value() {
        JsonValue v;
        const char c = Peek();
        if (c == '{') return Object();
        if (c == '[') return Array();
        if (c == '"') {
            v.m_kind = JsonValue::Kind::String;
            v.m_string = String();
        } else if (Literal("true")) {
            v.m_kind = JsonValue::Kind::Bool;
            v.m_bool = true;
        } else if (Literal("false")) {
            v.m_kind = JsonValue::Kind::Bool;
        } else if (Literal("null")) {
            v.m_kind = JsonValue::Kind::Null;
        } else {
            v.m_kind = JsonValue::Kind::Number;
            v.m_number = Number();
        }
        return v;
    }

    JsonValue Object() {
        JsonValue v;
        v.m_kind = JsonValue::Kind::Object;
        Expect('{');
        if (Peek() == '}') {
            ++m_pos;
            return v;
        }
        for (;;) {
            if (Peek() != '"') Fail("expected a key");
            std::string key = String();
            Expect(':');
            if (!v.m_object.emplace(key, Value()).second) Fail("duplicate key " + key);
            if (Peek() == ',') {
                ++m_pos;
                continue;
            }
            Expect('}');
            return v;
        }
    }

    JsonValue Array() {
        JsonValue v;
        v.m_kind = JsonValue::Kind::Array;
        Expect('[');
        if (Peek() == ']') {
            ++m_pos;
            return v;
        }
        for (;;) {
            v.m_array.push_back(Value());
            if (Peek() == ',') {
                ++m_pos;
                continue;
            }
            Expect(']');
            return v;
        }
    }

    std::string String() {
        Expect('"');
        std::string out;
        for (;;) {
            if (m_pos >= m_text.size()) Fail("unterminated string");
            const char c = m_text[m_pos++];
            if (c == '"') return out;
            if (static_cast<unsigned char>(c) < 0x20) Fail("control character in string");
            if (c != '\\') {
                out += c;
                continue;
            }
            if (m_pos >= m_text.size()) Fail("unterminated escape");
            const char e = m_text[m_pos++];
            switch (e) {
                case '"':
                    out += '"';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case '/':
                    out += '/';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u':
                    out += Utf8(Hex4());
                    break;
                default:
                    Fail("bad escape");
            }
        }
    }

    unsigned Hex4() {
        if (m_pos + 4 > m_text.size()) Fail("short \\u escape");
        unsigned value = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = m_text[m_pos++];
            value <<= 4;
            if (c >= '0' && c <= '9')
                value |= static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f')
                value |= static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                value |= static_cast<unsigned>(c - 'A' + 10);
            else
                Fail("bad hex digit");
        }
        return value;
    }

    // Code points below 0x100 come back as the single byte (the writer's Latin-1 form);
    // others as UTF-8.
    static std::string Utf8(unsigned cp) {
        std::string out;
        if (cp < 0x100) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | cp >> 6);
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | cp >> 12);
            out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
        return out;
    }

    double Number() {
        const char* begin = m_text.c_str() + m_pos;
        char* end = nullptr;
        const double value = std::strtod(begin, &end);
        if (end == begin) Fail("expected a value");
        m_pos += static_cast<size_t>(end - begin);
        return value;
    }

    const std::string& m_text;
    size_t m_pos = 0;
};

JsonValue JsonValue::Parse(const std::string& text) {
    return JsonParser(text).Document();
}

namespace {
[[noreturn]] void WrongKind(const char* wanted) {
    throw std::runtime_error(std::string("JSON value is not ") + wanted);
}
}  // namespace

bool JsonValue::AsBool() const {
    if (m_kind != Kind::Bool) WrongKind("a boolean");
    return m_bool;
}
double JsonValue::AsNumber() const {
    if (m_kind != Kind::Number) WrongKind("a number");
    return m_number;
}
unsigned long long JsonValue::AsUint() const {
    const double n = AsNumber();
    if (n < 0 || std::floor(n) != n) WrongKind("an unsigned integer");
    return static_cast<unsigned long long>(n);
}
const std::string& JsonValue::AsString() const {
    if (m_kind != Kind::String) WrongKind("a string");
    return m_string;
}
const std::vector<JsonValue>& JsonValue::AsArray() const {
    if (m_kind != Kind::Array) WrongKind("an array");
    return m_array;
}
const JsonValue& JsonValue::operator[](const std::string& key) const {
    if (m_kind != Kind::Object) WrongKind("an object");
    auto it = m_object.find(key);
    if (it == m_object.end()) throw std::runtime_error("JSON object has no key \"" + key + "\"");
    return it->second;
}
bool JsonValue::Has(const std::string& key) const {
    return m_kind == Kind::Object && m_object.count(key) != 0;
}
size_t JsonValue::size() const {
    if (m_kind == Kind::Array) return m_array.size();
    if (m_kind == Kind::Object) return m_object.size();
    WrongKind("an array or object");
}

}  // namespace testkit
