// A small JSON reader for tests that check the tool's result.json: the whole grammar
// (objects, arrays, strings with escapes, numbers, true/false/null), numbers kept as
// double (exact for every integer below 2^53). Malformed text throws std::runtime_error
// with the offset.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace testkit {

class JsonValue {
  public:
    enum class Kind { Null, Bool, Number, String, Array, Object };

    static JsonValue Parse(const std::string& text);

    Kind kind() const { return m_kind; }
    bool IsNull() const { return m_kind == Kind::Null; }
    bool AsBool() const;
    double AsNumber() const;
    // The number as an unsigned integer (throws when it is not one).
    unsigned long long AsUint() const;
    const std::string& AsString() const;
    const std::vector<JsonValue>& AsArray() const;
    // Object members (throws for a missing key).
    const JsonValue& operator[](const std::string& key) const;
    const JsonValue& operator[](size_t index) const { return AsArray().at(index); }
    bool Has(const std::string& key) const;
    size_t size() const;
    // Object member names in sorted order (empty for another kind).
    std::vector<std::string> Keys() const {
        std::vector<std::string> keys;
        for (const auto& member : m_object) keys.push_back(member.first);
        return keys;
    }

  private:
    friend class JsonParser;
    Kind m_kind = Kind::Null;
    bool m_bool = false;
    double m_number = 0;
    std::string m_string;
    std::vector<JsonValue> m_array;
    std::map<std::string, JsonValue> m_object;
};

}  // namespace testkit
