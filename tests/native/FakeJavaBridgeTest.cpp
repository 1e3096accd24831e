// The call signature derivation and the fake bridge that unit tests of the facades script.
#include <gtest/gtest.h>

#include "native/fake/FakeJavaBridge.h"

namespace vanta {
namespace {

// Each letter follows the C++ type held in the argument, so call sites must spell out the width:
// std::int32_t{100} gives I, while std::int64_t{0x800000} gives J. The part after the bracket
// comes from the result kind alone.
TEST(JavaSignatureTest, FollowsTheArgumentKindsAndTheResultKind) {
    struct Case {
        JavaArgs args;
        JavaResultKind result;
        std::string signature;
    };
    const std::vector<Case> cases = {
        {{}, JavaResultKind::None, "()V"},
        {{std::string("a"), std::int32_t{1}}, JavaResultKind::Boolean, "(Ljava/lang/String;I)Z"},
        {{std::int32_t{100}, std::int64_t{0x800000}}, JavaResultKind::None, "(IJ)V"},
        {{true}, JavaResultKind::Int, "(Z)I"},
        {{}, JavaResultKind::Float, "()F"},
        {{std::string("e"), JavaStringMap{}}, JavaResultKind::String, "(Ljava/lang/String;Ljava/util/HashMap;)Ljava/lang/String;"},
    };
    for (const auto& signatureCase : cases) {
        EXPECT_EQ(JavaSignature(signatureCase.args, signatureCase.result), signatureCase.signature);
    }
}

TEST(FakeJavaBridgeTest, RecordsEveryCallAndAnswersFromItsScript) {
    FakeJavaBridge fake;
    // Scripts are keyed by class and method name, without a signature. GetStaticObject below
    // succeeds with no script of its own.
    fake.Answer("com.x.Service", "isReady", true);
    fake.Fail("com.x.Service", "explode", "java.lang.IllegalStateException: boom");

    auto service = fake.GetStaticObject("com.x.Service", "instance");
    ASSERT_TRUE(service.ok());
    EXPECT_TRUE(ResultAsBool(fake.CallMethod(service.value(), "isReady", {}, JavaResultKind::Boolean)).value());
    auto failed = fake.CallMethod(service.value(), "explode", {std::string("now"), std::int64_t{5}}, JavaResultKind::None);
    ASSERT_FALSE(failed.ok());
    // The error joins class, method, derived signature and scripted text, so the std::int64_t
    // argument shows up here as J.
    EXPECT_EQ(failed.error(), "com.x.Service.explode(Ljava/lang/String;J)V: java.lang.IllegalStateException: boom");
    // Unscripted calls answer the zero of the expected kind.
    EXPECT_EQ(ResultAsInt(fake.CallStatic("com.x.Other", "count", {}, JavaResultKind::Int)).value(), 0);
    EXPECT_EQ(ResultAsString(fake.CallMethod(service.value(), "name", {}, JavaResultKind::String)).value(), "");

    // The log keeps call order: isReady, explode, count, name. Fetching the static object is a
    // lookup and is not logged as a call, while the failed call is.
    auto calls = fake.calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[1].method, "explode");
    EXPECT_EQ(calls[1].signature, "(Ljava/lang/String;J)V");
    EXPECT_EQ(calls[1].args, (JavaArgs{std::string("now"), std::int64_t{5}}));
    EXPECT_FALSE(calls[1].isStatic);
    EXPECT_EQ(calls[2].className, "com.x.Other");
    EXPECT_TRUE(calls[2].isStatic);
    // com.x.Service appears once although a field read and three method calls use it: calls on an
    // object already held add no lookup.
    EXPECT_EQ(fake.lookups(), (std::vector<std::string>{"FindClass com.x.Service",
                                                        "GetStaticObjectField com.x.Service.instance",
                                                        "FindClass com.x.Other"}));
}

TEST(FakeJavaBridgeTest, RemovedClassesAndScriptedFieldTypesShapeLookups) {
    FakeJavaBridge fake;
    fake.RemoveClass("com.x.Gone");
    // Without such an entry the object takes the class that holds the field, as
    // com.x.Service.instance does in the test above.
    fake.SetFieldObjectClass("com.x.Player", "currentActivity", "com.x.Activity");
    auto gone = fake.GetStaticObject("com.x.Gone", "instance");
    ASSERT_FALSE(gone.ok());
    EXPECT_NE(gone.error().find("ClassNotFoundException"), std::string::npos);
    auto activity = fake.GetStaticObject("com.x.Player", "currentActivity");
    ASSERT_TRUE(activity.ok());
    EXPECT_EQ(activity.value().className(), "com.x.Activity");
}

}  // namespace
}  // namespace vanta
