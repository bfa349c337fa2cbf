// tests/tools/zip_legacy/legacy_method_name_test.cpp: the names the listing shows.
#include "tools/zip/legacy_methods.h"

#include <gtest/gtest.h>

#include <string>

TEST(LegacyMethodName, NamesTheDosEraMethodsOnly)
{
    const std::pair<int, const char*> names[] = {
        {1, "Shrunk"},   {2, "Reduced1"}, {3, "Reduced2"}, {4, "Reduced3"}, {5, "Reduced4"},
        {6, "Imploded"}, {0, nullptr},    {7, nullptr},    {8, nullptr},    {-1, nullptr},
    };
    for (const auto& [method, name] : names) {
        SCOPED_TRACE(method);
        if (name == nullptr) {
            EXPECT_EQ(LegacyMethodName(method), nullptr);
        } else {
            ASSERT_NE(LegacyMethodName(method), nullptr);
            EXPECT_EQ(std::string(LegacyMethodName(method)), name);
        }
    }
}
