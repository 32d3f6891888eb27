// The one JSON writer: how a document is laid out, and its strings.
#include "core/json.h"

#include <gtest/gtest.h>

namespace vardock {
namespace {

TEST(JsonValue, TheFirstThreeLevelsAreBrokenOverLinesAndDeeperOnesKeptOnOne) {
    // This object ends up on the fourth level, below the document, the array "a" and its member,
    // so it and the array in it must stay on one line. Empty arrays and objects print as [] and {}
    // on any level.
    JsonValue inner = JsonValue::object({{"deep", JsonValue::array({JsonValue::number(1), JsonValue::number(2)})},
                                         {"empty", JsonValue::array()}});
    JsonValue member = JsonValue::object({{"inner", std::move(inner)}, {"no", JsonValue()}});
    const JsonValue document = JsonValue::object({{"a", JsonValue::array({std::move(member)})},
                                                  {"b", JsonValue::boolean(true)},
                                                  {"c", JsonValue::object()},
                                                  {"d", JsonValue::signedNumber(-3)},
                                                  {"e", JsonValue::textOrNull("")}});
    EXPECT_EQ(document.document(),
              "{\n"
              "   \"a\": [\n"
              "      {\n"
              "         \"inner\": {\"deep\": [1, 2], \"empty\": []},\n"
              "         \"no\": null\n"
              "      }\n"
              "   ],\n"
              "   \"b\": true,\n"
              "   \"c\": {},\n"
              "   \"d\": -3,\n"
              "   \"e\": null\n"
              "}\n");
}

TEST(JsonValue, KeysAndTextsAreJsonStrings) {
    const JsonValue document = JsonValue::object({{"k\"ey", JsonValue::text("a\\b\n\xff")}});
    EXPECT_EQ(document.document(), "{\n   \"k\\\"ey\": \"a\\\\b\\u000A\\uDCFF\"\n}\n");
}

} // namespace
} // namespace vardock
