/*
 * Checks that JSON kept inside a record behaves as a plain value: copying duplicates the content,
 * and equality compares content and not identity.
 */
#include "api/held_json.h"
#include "api/json.h"
#include "api/me.h"
#include "api/privacy_choices.h"

#include <gtest/gtest.h>

TEST(HeldJsonTest, StartsAsAnEmptyObject) { EXPECT_EQ(HeldJson().value(), Json::object()); }

TEST(HeldJsonTest, CopiesAreIndependentValues) {
    HeldJson original(Json{{"a", 1}});
    HeldJson copy = original;
    // Writing through the copy would change the original too if both shared one stored tree.
    copy.value()["a"] = 2;
    EXPECT_EQ(original.value()["a"], 1);
    EXPECT_FALSE(copy == original);

    original = copy;
    EXPECT_EQ(original.value()["a"], 2);
    EXPECT_TRUE(copy == original);
    original = original;  // assigning a value to itself keeps it
    EXPECT_EQ(original.value()["a"], 2);
}

TEST(HeldJsonTest, RecordsThatHoldRawJsonStayValues) {
    Me me = Me::fromJson(Json{{"id", 1}, {"email", "ana@example.fr"}, {"username", "ana"},
                              {"display_name", "Ana"}, {"role", "user"}});
    // This copy is taken before the setter runs, so it shows whether a change in one record leaks
    // into another.
    const Me before = me;
    me.setAssistantAvailable(true);
    EXPECT_NE(me, before);
    EXPECT_FALSE(before.assistantAvailable());
    EXPECT_TRUE(me.assistantAvailable());

    EXPECT_EQ(PrivacyChoices().raw(), Json::object());
    // Anything but an object, here an array, is replaced by the empty object, so later key lookups
    // have one to read.
    EXPECT_EQ(PrivacyChoices(Json::array()), PrivacyChoices());
    EXPECT_FALSE(PrivacyChoices(Json{{"typing", false}}).typing());
}
