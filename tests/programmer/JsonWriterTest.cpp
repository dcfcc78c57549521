#include <gtest/gtest.h>

#include "kit/JsonValue.h"
#include "sim/programmer/JsonWriter.h"

using sim::programmer::JsonWriter;
using testkit::JsonValue;

TEST(JsonWriter, PlacesCommasAndNestsContainers) {
    JsonWriter json;
    json.BeginObject();
    json.Key("a").Number(1);
    json.Key("list").BeginArray().Number(2).Bool(false).BeginObject().EndObject().EndArray();
    json.Key("empty").BeginArray().EndArray();
    json.Key("s").String("x");
    json.EndObject();
    EXPECT_EQ(json.Text(), R"({"a":1,"list":[2,false,{}],"empty":[],"s":"x"})");
}

TEST(JsonWriter, IndentedFormReadsBackTheSame) {
    JsonWriter json(2);
    json.BeginObject().Key("n").Number(18446744073709551615u).Key("v").BeginArray();
    json.Number(0).Number(4095).EndArray().EndObject();
    EXPECT_EQ(json.Text(),
              "{\n  \"n\": 18446744073709551615,\n  \"v\": [\n    0,\n    4095\n  ]\n}");
    const JsonValue v = JsonValue::Parse(json.Text());
    EXPECT_EQ(v["v"][1].AsUint(), 4095u);
}

// Texts the module posts are arbitrary bytes: every one must survive as valid JSON.
TEST(JsonWriter, EscapesEveryByteSoTheTextReadsBack) {
    struct Case {
        std::string raw;
        std::string escaped;
    };
    const Case cases[] = {
        {"plain text", R"("plain text")"},
        {"say \"hi\"", R"("say \"hi\"")"},
        {"C:\\dir", R"("C:\\dir")"},
        {"line\nnext\r\t", R"("line\nnext\r\t")"},
        {std::string("nul\0bel\a", 8), R"("nul\u0000bel\u0007")"},
        {"\x7F\x80\xFF", R"("\u007f\u0080\u00ff")"},
        {"", R"("")"},
    };
    for (const Case& c : cases) {
        JsonWriter json;
        json.String(c.raw);
        EXPECT_EQ(json.Text(), c.escaped);
        EXPECT_EQ(JsonValue::Parse(json.Text()).AsString(), c.raw);
    }
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    JsonWriter json;
    json.BeginObject().Key(all).String(all).EndObject();
    const JsonValue v = JsonValue::Parse(json.Text());
    EXPECT_EQ(v[all].AsString(), all);
}
