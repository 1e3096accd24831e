// Exception reporting over the fake native layer: which log lines are reported, what the analytics
// event and the crash record carry, and the toast of test builds.
#include <gtest/gtest.h>

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "native/fake/FakeJavaBridge.h"
#include "engine/scene/SceneObject.h"
#include "shell/report/Report.h"
#include "tests/support/EngineHarness.h"

namespace {

// Java class under which a test registers its canned answer for isDebug.
const std::string kInternal = "com.common.android.InternalInterfaceManager";

// Flattens a recorded call into one comparable line: strings are joined with "|" and map entries
// become key=value. The string "exception" followed by a map holding stackTrace t gives
// "exception|stackTrace=t". Several entries of one map would run together without a separator, and
// arguments of other types add no text of their own.
std::string Args(const vanta::FakeJavaCall& call) {
    std::string text;
    for (const auto& arg : call.args) {
        if (!text.empty()) text += "|";
        if (auto* s = std::get_if<std::string>(&arg)) text += *s;
        if (auto* map = std::get_if<vanta::JavaStringMap>(&arg)) {
            for (const auto& [key, value] : map->entries) text += key + "=" + value;
        }
    }
    return text;
}

}  // namespace

class ReportTest : public vanta::test::EngineHarness {
protected:
    // The application settings are copied in the initializer list, before the body switches the
    // platform to Android.
    ReportTest() : savedApp_(vanta::App()) {
        fake = std::make_shared<vanta::FakeJavaBridge>();
        vanta::SetJavaBridge(fake);
        vanta::App().platform = vanta::PlatformKind::Android;
    }
    // The bridge and the application settings are global, so both are put back for the tests that
    // follow.
    ~ReportTest() override {
        vanta::SetJavaBridge(nullptr);
        vanta::App() = savedApp_;
    }
    // Steps the engine once so the component can start, then forgets the calls made so far; tests
    // therefore see only what their own log lines cause. A test that changes the platform or a
    // canned answer has to do so before calling this.
    Report& StartReport() {
        auto& report = vanta::SceneObject::Create("report").AddComponent<Report>();
        Step();
        fake->ClearRecords();
        return report;
    }
    std::vector<std::string> Sent(const std::string& method) const {
        std::vector<std::string> out;
        for (const auto& call : fake->CallsTo(method)) out.push_back(Args(call));
        return out;
    }

    std::shared_ptr<vanta::FakeJavaBridge> fake;

private:
    vanta::Application savedApp_;
};

TEST_F(ReportTest, AnExceptionLineBecomesAnEventAndACrashRecord) {
    auto& report = StartReport();
    EXPECT_FALSE(report.isTest());
    vanta::Log::Exception("NullReferenceException: Object reference not set", "at Game.Update()");
    // The event carries the trace alone, while the crash record gets type, message and trace as
    // separate arguments.
    EXPECT_EQ(Sent("sendEventByMap"), std::vector<std::string>{"exception|stackTrace=at Game.Update()"});
    EXPECT_EQ(Sent("recordVantaException"),
              std::vector<std::string>{"NullReferenceException|Object reference not set|at Game.Update()"});
}

TEST_F(ReportTest, LinesOtherThanExceptionsAreNotReported) {
    StartReport();
    vanta::Log::Info("plain: line");
    vanta::Log::Warning("warning: line");
    vanta::Log::Error("error: line");
    vanta::Log::Assert("assert: line");
    // Looks at the whole call list and not only at the two reporting methods, so a toast would
    // fail the test as well.
    EXPECT_TRUE(fake->calls().empty());
}

TEST_F(ReportTest, TheEventCarriesAtMostTheFirst99CharactersOfTheTrace) {
    StartReport();
    const std::string shortTrace(40, 's');
    // 500 characters, with the switch from 'a' to 'b' exactly at the limit: a single 'b' in the
    // event would mean it was cut too late. The crash record keeps the full trace.
    const std::string longTrace = std::string(99, 'a') + std::string(401, 'b');
    vanta::Log::Exception("no colon here", shortTrace);
    vanta::Log::Exception("Error: long", longTrace);
    EXPECT_EQ(Sent("sendEventByMap"), (std::vector<std::string>{"exception|stackTrace=" + shortTrace,
                                                                "exception|stackTrace=" + std::string(99, 'a')}));
    EXPECT_EQ(Sent("recordVantaException"),
              (std::vector<std::string>{"Exception|no colon here|" + shortTrace, "Error|long|" + longTrace}));
}

TEST_F(ReportTest, UnhandledErrorsAreReportedAsExceptions) {
    auto& report = StartReport();
    // Calls the handler directly, without going through the log; the text is split in the same
    // way.
    report.HandleException("InvalidOperationException: worker died", "at Worker.Run()");
    EXPECT_EQ(Sent("recordVantaException"),
              std::vector<std::string>{"InvalidOperationException|worker died|at Worker.Run()"});
}

TEST_F(ReportTest, ATestBuildShowsAToastAndSendsNothingElse) {
    // Has to be in place before StartReport, because the mode is already decided when that
    // returns.
    fake->Answer(kInternal, "isDebug", true);
    auto& report = StartReport();
    EXPECT_TRUE(report.isTest());
    vanta::Log::Exception("KeyError: missing", "at Lua:12");
    EXPECT_EQ(Sent("makeToast"), std::vector<std::string>{"KeyError: missing\nat Lua:12"});
    EXPECT_TRUE(fake->CallsTo("sendEventByMap").empty());
    EXPECT_TRUE(fake->CallsTo("recordVantaException").empty());
}

TEST_F(ReportTest, MessagePartsSplitAtTheFirstColon) {
    // Only the first colon splits, and both parts are trimmed, so "  Spaced  :  text : more "
    // gives "Spaced" and "text : more". Without a colon the type falls back to "Exception", but a
    // leading colon leaves it empty.
    const std::pair<std::string, std::pair<std::string, std::string>> cases[] = {
        {"IOException: disk full", {"IOException", "disk full"}},
        {"  Spaced  :  text : more ", {"Spaced", "text : more"}},
        {"no colon", {"Exception", "no colon"}},
        {":leading", {"", "leading"}},
        {"", {"Exception", ""}},
    };
    for (const auto& [message, expected] : cases) EXPECT_EQ(Report::getMessageParts(message), expected) << message;
}

TEST_F(ReportTest, OffDeviceReportingStaysSilent) {
    // Overrides the fixture's Android setting before the component starts.
    vanta::App().platform = vanta::PlatformKind::Desktop;
    auto& report = StartReport();
    EXPECT_TRUE(report.isTest());  // desktop builds run in test mode: the toast goes nowhere
    vanta::Log::Exception("Error: x", "trace");
    EXPECT_TRUE(fake->calls().empty());
}
