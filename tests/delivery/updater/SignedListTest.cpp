// Signed file lists and archive descriptions: with a public key in the deployment only what the
// publisher signed for that package and version is installed.
#include <gtest/gtest.h>

#include "delivery/server/Deployment.h"
#include "delivery/updater/AppUpdateAndDownloader.h"
#include "engine/crypto/Signature.h"
#include "config/AppConst.h"
#include "tests/delivery/support/DeliveryFixture.h"

namespace delivery::test {
namespace {

namespace fs = std::filesystem;

// Every test gets a fresh key pair whose public half goes into the deployment, so the updater has
// something to check signatures against. The three callbacks only append a line to events, which
// lets a test compare the exact outcomes and their order.
class SignedListTest : public DeliveryFixture {
protected:
    SignedListTest() : updater(AppUpdateAndDownloader::Instance()) {
        LuaFramework::AppConst::config.wrapVersion = 12;
        updater.OnComplete = [this](const std::string& app) { events.push_back("complete " + app); };
        updater.OnFail = [this](const std::string& app) { events.push_back("fail " + app); };
        updater.OnNoUpdate = [this] { events.push_back("no update"); };
        // Members are initialised before the constructor body runs, so publisher already holds its
        // key here.
        ContentDeployment::Current().contentPublicKey = publisher.publicBase64;
    }
    // The publisher's signature of a file under the version root, written beside it.
    void Sign(int version, const std::string& name, const vanta::crypto::Ed25519KeyPair& key) {
        // The bytes are read back from the server's directory, so the file must be published
        // before it is signed, and changing it afterwards leaves a signature that no longer
        // matches. Name and version go into the signed message too, which ties the signature to
        // one file of one version.
        const std::string bytes = ReadText(server.root() / RootPath(version) / name);
        auto signature = vanta::crypto::SignEd25519(key.privatePem, vanta::crypto::PublishedFileMessage(name, version, bytes));
        ASSERT_TRUE(signature);
        server.WriteFile(RootPath(version) + name + ".sig", *signature);
    }
    bool Run(std::size_t count) {
        return RunUntil([&] { return events.size() >= count; });
    }

    // EXPECT is used because a fatal ASSERT needs a function that returns void; a failed
    // generation is reported and yields an empty pair.
    static vanta::crypto::Ed25519KeyPair NewKey() {
        auto key = vanta::crypto::GenerateEd25519KeyPair();
        EXPECT_TRUE(key);
        return key.value_or(vanta::crypto::Ed25519KeyPair{});
    }
    vanta::crypto::Ed25519KeyPair publisher = NewKey();
    AppUpdateAndDownloader& updater;
    std::vector<std::string> events;
};

// Each case starts from the same installed package and a correctly signed version 12, then prepare
// spoils at most one thing. A refused list gives two events, the failure and then a completion
// with the installed files left as they were.
TEST_F(SignedListTest, OnlyAListSignedForItsVersionByThePublisherIsInstalled) {
    const Files installed{{"mainapp/a.vanta3d", "old a"}};
    const Files published{{"mainapp/a.vanta3d", "new a"}, {"mainapp/b.vanta3d", "new b"}};
    struct Case {
        const char* name;
        std::function<void()> prepare;
        bool accepted;
    };
    const Case cases[] = {
        {"signed by the publisher", [] {}, true},
        {"a byte changed after signing",
         [&] { server.WriteFile(RootPath(12) + "mainapp.txt", ListOf(published) + "\n"); }, false},
        {"signed with another key", [this] { Sign(12, "mainapp.txt", NewKey()); }, false},
        {"no signature", [this] { fs::remove(server.root() / RootPath(12) / "mainapp.txt.sig"); }, false},
        {"a signature that is not base64", [this] { server.WriteFile(RootPath(12) + "mainapp.txt.sig", "?"); },
         false},
        {"older than the installed version",
         [this] { WriteText(Writable("mainapp.version.txt"), "13\n"); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        // The accepted case leaves version 12 on disk and adds b.vanta3d, so the version file and
        // that file are removed before the next case.
        fs::remove(Writable("mainapp.version.txt"));
        for (auto& [path, contents] : installed) WriteText(Writable(path), contents);
        fs::remove(Writable("mainapp/b.vanta3d"));
        WriteText(Writable("mainapp.txt"), ListOf(installed));
        Publish("mainapp", 12, published);
        Sign(12, "mainapp.txt", publisher);
        c.prepare();

        updater.UpdateGame("mainapp", 0);
        if (c.accepted) {
            ASSERT_TRUE(Run(1));
            EXPECT_EQ(events, std::vector<std::string>{"complete mainapp"});
            EXPECT_EQ(ReadText(Writable("mainapp/b.vanta3d")), "new b");
            EXPECT_EQ(ReadText(Writable("mainapp.version.txt")), "12\n");
        } else {
            ASSERT_TRUE(Run(2));
            EXPECT_EQ(events, (std::vector<std::string>{"fail mainapp", "complete mainapp"}));
            EXPECT_EQ(ReadText(Writable("mainapp/a.vanta3d")), "old a");
            EXPECT_FALSE(fs::exists(Writable("mainapp/b.vanta3d")));
            EXPECT_EQ(ReadText(Writable("mainapp.txt")), ListOf(installed));
        }
    }
}

// The list is signed from the start but the archive's own description is not, and that alone must
// stop the install before the archive is requested.
TEST_F(SignedListTest, AnArchiveIsFetchedOnlyWithASignedDescription) {
    const Files content{{"level_2/main.lua", "print(2)"}};
    PublishArchive(12, "level_2.zip", content);
    server.WriteFile(RootPath(12) + "level_2.txt", ListOf(content));
    Sign(12, "level_2.txt", publisher);
    const std::string archive = "/" + RootPath(12) + "level_2.zip";

    updater.DownloadSonApp("level_2", 0);
    ASSERT_TRUE(Run(1));
    EXPECT_EQ(events, std::vector<std::string>{"fail level_2"});
    EXPECT_EQ(server.RequestCount(archive), 0u);
    EXPECT_FALSE(AppUpdateAndDownloader::IsAppIsInstalled("level_2"));

    events.clear();
    // This signature is all that changes between the two calls, so the success below shows what
    // the first attempt lacked.
    Sign(12, "level_2.zip.txt", publisher);
    updater.DownloadSonApp("level_2", 0);
    ASSERT_TRUE(Run(1));
    EXPECT_EQ(events, std::vector<std::string>{"complete level_2"});
    EXPECT_EQ(ReadText(Writable("level_2/main.lua")), "print(2)");
}

}  // namespace
}  // namespace delivery::test
