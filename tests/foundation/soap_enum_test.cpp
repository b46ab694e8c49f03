/*
 * Checks the registry that maps enum values to names and back, by namespace and type name. The
 * tests share one instance, so lists registered by one test are still there in the next; each test
 * adds the lists it relies on first.
 */
#include "foundation/soap_enum.h"

#include <gtest/gtest.h>

namespace {

// A value is a position in the list, so "C" is 2, and the null pointer marks the end.
const char* letters[] = {"A", "B", "C", nullptr};
const char* other[] = {"X", nullptr};

TEST(SoapEnums, EmptyRegistry)
{
    auto* registry = pelkSoapEnums::instance();
    EXPECT_EQ(registry, pelkSoapEnums::instance());
    // An unregistered type answers null and 0, unlike an unknown value or name in a registered
    // one, which answers "" and -1. No test may register "anyEnum".
    EXPECT_EQ(registry->enumToString("", "anyEnum", 0), nullptr);
    EXPECT_EQ(registry->stringToEnum("", "anyEnum", "A"), 0);
}

TEST(SoapEnums, RegisteredList)
{
    auto* registry = pelkSoapEnums::instance();
    registry->addEnum("", "letterEnum", letters);
    struct Case {
        int value;
        const char* name;
    };
    for (const Case& c : {Case{0, "A"}, Case{1, "B"}, Case{2, "C"}, Case{3, ""}, Case{-1, ""}})
        EXPECT_STREQ(registry->enumToString("", "letterEnum", c.value), c.name) << c.value;
    EXPECT_EQ(registry->stringToEnum("", "letterEnum", "C"), 2);
    EXPECT_EQ(registry->stringToEnum("", "letterEnum", "D"), -1);
    EXPECT_EQ(registry->stringToEnum("", "letterEnum", "b"), -1);
    pelkQuickString type("letterEnum", false);
    EXPECT_STREQ(registry->enumToString("", type, 1), "B");
    EXPECT_EQ(registry->stringToEnum("", type, "A"), 0);
}

TEST(SoapEnums, ReplacingAndNamespaces)
{
    auto* registry = pelkSoapEnums::instance();
    registry->addEnum("", "letterEnum", letters);
    registry->addEnum("ns", "letterEnum", other);
    EXPECT_STREQ(registry->enumToString("", "letterEnum", 0), "A");
    EXPECT_STREQ(registry->enumToString("ns", "letterEnum", 0), "X");
    // Adding the same namespace and type again replaces the list.
    registry->addEnum("", "letterEnum", other);
    EXPECT_STREQ(registry->enumToString("", "letterEnum", 0), "X");
    // A null list still registers the type, so it answers like an empty list.
    registry->addEnum("", "nullEnum", nullptr);
    EXPECT_STREQ(registry->enumToString("", "nullEnum", 0), "");
    EXPECT_EQ(registry->stringToEnum("", "nullEnum", "A"), -1);
}

}  // namespace
