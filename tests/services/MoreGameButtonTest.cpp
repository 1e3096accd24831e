// The more-games facade and the packaged more-games button over the fake native layer, on the manual
// clock: start-up, the icon rotation, clicks, the native callbacks, the lifecycle and the editor's
// preview.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioDevice.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/SendMessage.h"
#include "engine/core/Time.h"
#include "engine/image/Sprite.h"
#include "engine/image/Texture2D.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RegisterUi.h"
#include "engine/ui/Selectable.h"
#include "services/ServiceComponents.h"
#include "services/facades/MoreGameManagerScript.h"
#include "services/moregames/MoreGameButton.h"
#include "tests/services/ServicesFixture.h"

using namespace services_test;
namespace fs = std::filesystem;

namespace {

// The Java class the fake's answers are registered under; it has to match the one the facade
// calls.
const std::string kMoreGames = "com.common.android.moregame.MoreGames";
const fs::path kPackagedData = fs::path(VANTA_SOURCE_DIR) / "content" / "app";

// Builds the comma-separated text in which the native side returns its icon paths. Empty parts
// after the first text are kept: "/a.png", "", "/b.png", "" becomes "/a.png,,/b.png,".
std::string Joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& part : parts) out += (out.empty() ? "" : ",") + part;
    return out;
}

}  // namespace

// Runs the real packaged button against the fake native layer. Each test sets the native answers
// first, then creates the button, because its first frame already asks for the button image and
// the icon paths.
class MoreGameButtonTest : public ServicesTest {
protected:
    MoreGameButtonTest() : folder_(fs::temp_directory_path() / ("vanta-moregames-" + std::to_string(::getpid()))) {
        // Makes OpenAL Soft use its silent output, so the tests run on machines without a sound
        // card. It must be set before the audio device is opened.
        setenv("ALSOFT_DRIVERS", "null", 1);
        vanta::App().dataPath = kPackagedData;
        // The button is loaded from packaged content, so both the interface components and the
        // service components have to be registered before the first one is created.
        vanta::RegisterUiComponents();
        RegisterServiceComponents();
        fs::create_directories(folder_);
        // The file at index i is 10 + i pixels wide, so a width read back from the screen tells
        // which index is showing.
        for (int i = 0; i < 3; ++i) iconFiles.push_back(WritePng("icon" + std::to_string(i) + ".png", 10 + i));
        Manager();
    }
    ~MoreGameButtonTest() override {
        // The time scale is shared by the whole process, so a test that stops it would otherwise
        // freeze the tests that follow.
        vanta::Time::setTimeScale(1.0f);
        vanta::AudioDevice::Close();
        fs::remove_all(folder_);
    }

    // A PNG of the given width (so tests can tell icons apart by their texture's size).
    std::string WritePng(const std::string& name, int width) {
        vanta::Texture2D texture(width, 4);
        const auto png = texture.EncodeToPNG();
        const auto file = folder_ / name;
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
        // The full path is returned because it stands in for a downloaded file on the phone. The
        // stream closes as the function returns, so the file is complete by the time the caller
        // uses it.
        return file.string();
    }
    void Icons(const std::vector<std::string>& paths) {
        fake->Answer(kMoreGames, "getIconsPathForVntaa3D", Joined(paths));
    }
    void ButtonImage(const std::string& path) { fake->Answer(kMoreGames, "getButtonImagePath", path); }

    // The packaged button, started (its first frame has run).
    MoreGameButton& Button(const std::function<void(MoreGameButton&)>& beforeStart = {}) {
        auto* object = MoreGameButton::ShowMoreGameBtn();
        // EXPECT is used because the ASSERT macros return without a value and so do not compile in
        // a function that returns one.
        EXPECT_NE(object, nullptr);
        auto* button = object->GetComponent<MoreGameButton>();
        // Runs after the object exists but before its first frame, the one moment to set a field,
        // such as the material, that start-up reads.
        if (beforeStart) beforeStart(*button);
        Step();
        return *button;
    }
    vanta::Image& Icon(MoreGameButton& button) { return *button.m_childImage.get(); }
    // Raises the event directly and does not go through pointer input, so it also works while the
    // icon is no raycast target.
    void Click(MoreGameButton& button) {
        button.transform().Find("IconButton")->gameObject().GetComponent<vanta::Button>()->onClick.Raise();
    }
    // Every index reported with moreGameIconChanged, in order.
    std::vector<int> Changes() const {
        std::vector<int> out;
        for (const auto& call : fake->CallsTo("moreGameIconChanged")) out.push_back(std::get<std::int32_t>(call.args.at(0)));
        return out;
    }
    // The icon files are 10 to 12 pixels wide; the template's own icon is 64.
    bool ShowsAnIconFile(MoreGameButton& button) { return IconWidth(button) >= 10 && IconWidth(button) <= 12; }
    // Gives 0 while there is no sprite, which matches none of the icon files.
    int IconWidth(MoreGameButton& button) {
        auto& sprite = Icon(button).sprite;
        return sprite ? sprite->texture()->width() : 0;
    }

    std::vector<std::string> iconFiles;

private:
    fs::path folder_;
};

// Checks both sides of the facade. Off the phone a missing icon list is an empty optional, unlike
// the single paths, which are empty texts.
TEST_F(MoreGameButtonTest, OffThePhoneTheFacadeAnswersNothingAndOnThePhoneEachOperationCallsItsMethod) {
    MoreGameManagerScript facade;
    // The fixture's set-up may have made native calls of its own; clearing them lets the check for
    // no calls speak for the facade alone.
    fake->ClearRecords();
    vanta::App().platform = vanta::PlatformKind::Desktop;
    facade.setGameObjectNameForMGM("x");
    facade.refresh();
    facade.show(MGAT_BOUNCE);
    facade.clickedMoreGameButton(1);
    facade.moreGameIconChanged(1);
    EXPECT_FALSE(facade.getIconsPath().has_value());
    EXPECT_EQ(facade.getButtonImagePath() + facade.getDefaultAppIconPath() + facade.getFirstAppIconPath() +
                  facade.getSmallButtonImagePath(),
              "");
    EXPECT_TRUE(fake->calls().empty());

    vanta::App().platform = vanta::PlatformKind::Android;
    fake->Answer(kMoreGames, "getDefaultAppIconPath", std::string("/d.png"));
    fake->Answer(kMoreGames, "getFirstAppIconPath", std::string("/f.png"));
    fake->Answer(kMoreGames, "getSmallButtonImagePath", std::string("/s.png"));
    // The fake returns "/a.png,,/b.png,", and the facade drops the empty entries between and after
    // the commas, so two paths remain.
    Icons({"/a.png", "", "/b.png", ""});
    EXPECT_EQ(facade.getIconsPath(), (std::vector<std::string>{"/a.png", "/b.png"}));
    EXPECT_EQ(facade.getDefaultAppIconPath() + facade.getFirstAppIconPath() + facade.getSmallButtonImagePath(),
              "/d.png/f.png/s.png");
    // Removes the getter calls above, so the next comparison covers the five commands in order.
    // The names differ from the facade's: refresh becomes init, and MGAT_EXPAND is passed to show
    // as 2.
    fake->ClearRecords();
    facade.setGameObjectNameForMGM("obj");
    facade.refresh();
    facade.show(MGAT_EXPAND);
    facade.clickedMoreGameButton(2);
    facade.moreGameIconChanged(1);
    std::vector<std::string> calls;
    for (const auto& call : fake->calls()) calls.push_back(Describe(call));
    EXPECT_EQ(calls, (std::vector<std::string>{"setGameObjName(\"obj\")", "init()", "show(2)",
                                               "clickedMoreGameButton(2)", "moreGameIconChanged(1)"}));
}

// The three sources of the button image differ in pivot: a file on disk is anchored at 0.285, a
// packaged texture at its centre. With no path the front image's object is switched off and both
// it and the background go fully transparent, although the show is still reported.
TEST_F(MoreGameButtonTest, StartReportsTheShowRegistersItsNameAndTakesTheButtonImage) {
    const std::string buttonFile = WritePng("button.png", 20);
    const struct {
        const char* label;
        std::string path;
        bool shown;
        glm::vec2 pivot;
        int width;
    } cases[] = {
        {"a file", buttonFile, true, {0.285f, 0.285f}, 20},
        {"a packaged texture", "MoreGame/moregame_btn", true, {0.5f, 0.5f}, 64},
        {"nothing", "", false, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case creates its own button, so without this the exact lists of events and names
        // would grow from case to case.
        fake->ClearRecords();
        ButtonImage(c.path);
        auto material = std::make_shared<vanta::Material>("UI/Default", "promo");
        // Start-up hands the button's material on to the background and the icon, so it has to be
        // in place before the first frame.
        auto& button = Button([&](MoreGameButton& b) { b.material = material; });
        EXPECT_EQ(button.gameObject().name(), "[MoreGameButton]");
        EXPECT_EQ(button.m_bgImage->material, material);
        EXPECT_EQ(Icon(button).material, material);
        EXPECT_FALSE(Icon(button).raycastTarget);
        EXPECT_EQ(Calls("sendEventByMap"), std::vector<std::string>{"sendEventByMap(\"moregame_show\", {show=yes;})"});
        EXPECT_EQ(Calls("setGameObjName"), std::vector<std::string>{"setGameObjName(\"[MoreGameButton]\")"});
        auto* front = button.m_Image.get();
        // The pointer is dereferenced from here on, so the test has to stop if it is null.
        ASSERT_NE(front, nullptr);
        EXPECT_FALSE(front->raycastTarget);
        EXPECT_EQ(front->gameObject().activeSelf(), c.shown);
        EXPECT_FLOAT_EQ(front->color.a, c.shown ? 1.0f : 0.0f);
        EXPECT_FLOAT_EQ(button.m_bgImage->color.a, c.shown ? 1.0f : 0.0f);
        if (c.shown) {
            ASSERT_TRUE(front->sprite);
            EXPECT_EQ(front->sprite->pivot(), c.pivot);
            EXPECT_EQ(front->sprite->texture()->width(), c.width);
        }
        EXPECT_TRUE(log.Contains(">>>>>>Show More Games"));
        // Removes the button at once, so that the next case starts without the old one still
        // holding the same object name.
        vanta::DestroyImmediate(&button.gameObject());
    }
}

TEST_F(MoreGameButtonTest, WithNoIconsOnlyTheButtonImageShowsAndNothingRotates) {
    ButtonImage("MoreGame/moregame_btn");
    auto& button = Button();
    // The icon that comes with the packaged button; without icon paths it has to be left as it is.
    const auto templateIcon = Icon(button).sprite;
    // Longer than two of the 5-second waits, so a rotation that had started by mistake would have
    // reported a change.
    StepSeconds(12);
    EXPECT_TRUE(Changes().empty());
    EXPECT_EQ(Icon(button).sprite, templateIcon);
    EXPECT_FALSE(Icon(button).raycastTarget) << "no icon, nothing to click";
    EXPECT_TRUE(button.m_Image->gameObject().activeSelf());
}

// A single icon is a special case: it is shown directly at full opacity, and the rotation ends
// there.
TEST_F(MoreGameButtonTest, OneIconShowsOnceWithoutFadesAndStays) {
    ButtonImage("MoreGame/moregame_btn");
    Icons({iconFiles[1]});
    auto& button = Button();
    // Files are loaded over several frames, so the test steps until the 11-pixel texture arrives
    // and gives up after 60 steps.
    ASSERT_TRUE(StepUntil([&] { return IconWidth(button) == 11; }, 60));
    EXPECT_FALSE(vanta::TweenManager::Instance().IsTweening(&Icon(button)));
    EXPECT_FLOAT_EQ(Icon(button).color.a, 1.0f);
    EXPECT_TRUE(Icon(button).raycastTarget);
    EXPECT_EQ(Icon(button).sprite->pivot(), glm::vec2(0.5f, 0.5f));
    EXPECT_TRUE(log.Contains("####LoadIconByWWW: 成功加载Icon精灵"));
    EXPECT_TRUE(log.Contains(">>>>>>The random index is: 0"));
    // Time for three 5-second waits. The list of changes must still be the single index 0, and the
    // one sprite stays cached.
    StepSeconds(16);
    EXPECT_EQ(Changes(), std::vector<int>{0});
    EXPECT_EQ(IconWidth(button), 11);
    EXPECT_EQ(button.iconSprites.size(), 1u);
}

TEST_F(MoreGameButtonTest, WithThreeIconsTheSameIconNeverShowsTwiceInARowAndEachLoadsOnce) {
    ButtonImage("MoreGame/moregame_btn");
    Icons(iconFiles);
    auto& button = Button();
    // Each turn takes the 5-second wait plus loading and fading. The 12 changes asked for below
    // allow about 6.6 seconds a turn, enough turns for a repeated index to show up if the random
    // choice permitted one.
    StepSeconds(80);
    const auto changes = Changes();
    ASSERT_GE(changes.size(), 12u);
    for (std::size_t i = 0; i < changes.size(); ++i) {
        EXPECT_GE(changes[i], 0);
        EXPECT_LT(changes[i], 3);
        if (i > 0) {
            EXPECT_NE(changes[i], changes[i - 1]) << "at " << i;
        }
    }
    EXPECT_EQ(button.m_showingIconIndex, changes.back());
    // Ties the reported index to what is on screen: index 2, for example, must show the file that
    // is 12 pixels wide.
    EXPECT_EQ(IconWidth(button), 10 + changes.back());
    // An upper bound and not an exact count, since the choice is random and need not reach all
    // three icons.
    EXPECT_LE(button.iconSprites.size(), 3u);
    // One success line for each cached sprite means that later turns took the sprite from the
    // cache and did not read the file again.
    EXPECT_EQ(log.Count("成功加载Icon精灵"), static_cast<int>(button.iconSprites.size()));
}

TEST_F(MoreGameButtonTest, FadesRunOnUnscaledTimeWhileTheTimeScaleIsZero) {
    ButtonImage("MoreGame/moregame_btn");
    Icons({iconFiles[0], iconFiles[1]});
    // Set before the button is created, so that even the first fade has to run while scaled time
    // stands still.
    vanta::Time::setTimeScale(0.0f);
    auto& button = Button();
    auto& icon = Icon(button);
    // Stops in the middle of the fade-out; the bounds are wide so that the check does not depend
    // on the exact fade curve.
    StepSeconds(0.15);
    EXPECT_GT(icon.color.a, 0.05f);
    EXPECT_LT(icon.color.a, 0.95f) << "fading out";
    ASSERT_TRUE(StepUntil([&] { return ShowsAnIconFile(button); }, 120));
    EXPECT_LT(icon.color.a, 0.5f) << "the new icon fades in from where the fade-out left it";
    StepSeconds(0.5);
    EXPECT_FLOAT_EQ(icon.color.a, 1.0f);
    // Icon changes need both clocks: the fades finish on unscaled time, but with the scale at zero
    // the wait never ends, so there is no second change.
    EXPECT_EQ(Changes().size(), 1u) << "the 5-second wait runs on scaled time";
}

// A path that is no existing file is tried as a packaged texture name, and if that fails too the
// packaged default icon is used. A file that exists but cannot be decoded does neither: the error
// is logged and the icon stays as it was.
TEST_F(MoreGameButtonTest, IconsThatAreNoFileComeFromThePackagedTextures) {
    // Placed beside the icon files so that the fixture removes it with the folder.
    const std::string notAnImage = (fs::path(iconFiles[0]).parent_path() / "broken.png").string();
    std::ofstream(notAnImage) << "not a png";
    const struct {
        const char* label;
        std::string path;
        std::string texture;  // the name of the texture shown, "" for the template's icon
        std::string line;
    } cases[] = {
        {"a packaged name", "MoreGame/preview_icon_2", "preview_icon_2", ">>>>>>The random index is: 0"},
        {"a missing file", "/no/such/moregames/icon.png", "moregame_default_icon", "showing the packaged default icon"},
        {"a file that is no image", notAnImage, "", "####LoadIconByWWW, error:the body is not a PNG or JPEG image"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Both the log and the button are renewed for each case, so a line from an earlier case
        // cannot satisfy a later one.
        log.Clear();
        Icons({c.path});
        auto& button = Button();
        const auto templateIcon = Icon(button).sprite;
        StepSeconds(1);
        EXPECT_TRUE(log.Contains(c.line));
        if (c.texture.empty()) {
            EXPECT_EQ(Icon(button).sprite, templateIcon);
            EXPECT_TRUE(button.iconSprites.empty());
        } else {
            ASSERT_TRUE(Icon(button).sprite);
            EXPECT_EQ(Icon(button).sprite->texture()->name(), c.texture);
            // Packaged icons are anchored at their top right corner, while icons read from a file
            // are anchored at the centre.
            EXPECT_EQ(Icon(button).sprite->pivot(), glm::vec2(1.0f, 1.0f));
            EXPECT_TRUE(button.iconSprites.empty()) << "packaged icons are not cached";
        }
        vanta::DestroyImmediate(&button.gameObject());
    }
}

TEST_F(MoreGameButtonTest, AClickBeforeAnyIconReportsIndexZeroAndPlaysTheSoundAtTheMainCamera) {
    auto& cameraObject = vanta::SceneObject::Create("Main Camera");
    cameraObject.setTag("MainCamera");
    // An unusual position, so that the sound's position below can only have come from this camera.
    cameraObject.transform().setPosition({0.0f, 1.0f, -10.0f});
    cameraObject.AddComponent<vanta::Camera>();
    // No icon paths are set, so no icon is on screen when the click comes; index 0 is reported all
    // the same.
    auto& button = Button();
    ASSERT_TRUE(button.clickSound) << "the packaged button carries its click sound";
    int clicked = 0;
    button.OnMoreGameButtonClicked.AddListener(vanta::Delegate<>({&clicked, {1, 0}}, [&] { ++clicked; }));

    Click(button);
    EXPECT_EQ(clicked, 1);
    EXPECT_EQ(Calls("clickedMoreGameButton"), std::vector<std::string>{"clickedMoreGameButton(0)"});
    EXPECT_TRUE(log.Contains(">>>>>>>>>>>>>>Clicked More Game Button, index2:0"));
    auto* sound = vanta::SceneObject::Find("One shot audio");
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->transform().position(), glm::vec3(0.0f, 1.0f, -10.0f));
    EXPECT_TRUE(sound->GetComponent<vanta::AudioSource>()->isPlaying());
    // The sound plays on an object of its own. The extra 0.2 seconds leave a few frames for that
    // object to be removed after the clip has ended.
    StepSeconds(button.clickSound->length() + 0.2);
    EXPECT_EQ(vanta::SceneObject::Find("One shot audio"), nullptr) << "the sound's object goes when it ends";
}

// Both events have a listener here. The one with the index takes over completely: the plain event,
// the native report and the sound are all left out.
TEST_F(MoreGameButtonTest, AClickWithTheIndexEventSetReplacesTheDefaultHandling) {
    vanta::SceneObject::Create("Main Camera").setTag("MainCamera");
    vanta::SceneObject::Find("Main Camera")->AddComponent<vanta::Camera>();
    ButtonImage("MoreGame/moregame_btn");
    Icons(iconFiles);
    auto& button = Button();
    // Waits for a real icon, so that m_showingIconIndex holds the index of something on screen
    // when it is compared.
    ASSERT_TRUE(StepUntil([&] { return ShowsAnIconFile(button); }, 120));
    std::vector<int> reported;
    int clicked = 0;
    button.OnMoreGameButtonClicked.AddListener(vanta::Delegate<>({&clicked, {1, 0}}, [&] { ++clicked; }));
    button.OnMoreGameButtonClickedWithIndex.AddListener(
        vanta::Delegate<int>({&reported, {1, 0}}, [&](int index) { reported.push_back(index); }));

    Click(button);
    EXPECT_EQ(reported, std::vector<int>{button.m_showingIconIndex});
    EXPECT_EQ(clicked, 0);
    EXPECT_TRUE(Calls("clickedMoreGameButton").empty());
    EXPECT_EQ(vanta::SceneObject::Find("One shot audio"), nullptr);
}

// The native side addresses the button by the object name it registered at start-up. The text sent
// along has no influence, which is why each message carries a different one.
TEST_F(MoreGameButtonTest, NativeCallbacksReachTheButtonByItsName) {
    auto& button = Button();
    std::vector<std::string> seen;
    button.OnMoreGameAppear.AddListener(vanta::Delegate<>({&seen, {1, 0}}, [&] { seen.push_back("appear"); }));
    button.OnMoreGameDisappear.AddListener(vanta::Delegate<>({&seen, {2, 0}}, [&] { seen.push_back("disappear"); }));
    vanta::SendMessage::Post("[MoreGameButton]", "OnMoreGameDidAppear", "");
    vanta::SendMessage::Post("[MoreGameButton]", "OnMoreGameDidDisappear", "x");
    Step();
    EXPECT_EQ(seen, (std::vector<std::string>{"appear", "disappear"}));

    // Changes the answer only. The count of 1 on the next line is the request the button made at
    // start-up.
    Icons({iconFiles[2]});
    EXPECT_EQ(Calls("getIconsPathForVntaa3D").size(), 1u);
    // Makes the button show again from the beginning: it asks for the paths a second time and logs
    // a second show, and so picks up the icon that was not there at start-up.
    vanta::SendMessage::Post("[MoreGameButton]", "OnMoreGameDownloadImagesFinished", "ignored");
    Step();
    EXPECT_EQ(Calls("getIconsPathForVntaa3D").size(), 2u);
    EXPECT_EQ(log.Count(">>>>>>Show More Games"), 2);
    EXPECT_TRUE(StepUntil([&] { return IconWidth(button) == 12; }, 60)) << "the new images show";
}

TEST_F(MoreGameButtonTest, DisablingStopsTheRotationAndEnablingShowsAgain) {
    ButtonImage("MoreGame/moregame_btn");
    Icons(iconFiles);
    auto& button = Button();
    // Covers the first icon and one 5-second wait, hence at least two changes.
    StepSeconds(6);
    ASSERT_GE(Changes().size(), 2u);
    button.setEnabled(false);
    // Disabling resets both indices at once, without a step: the next index goes back to 0, and -1
    // stands for no icon showing.
    EXPECT_EQ(button.m_iconIndex, 0);
    EXPECT_EQ(button.m_showingIconIndex, -1);
    const auto before = Changes().size();
    // More than two waits long, so a rotation that had survived the disabling would add to the
    // count.
    StepSeconds(12);
    EXPECT_EQ(Changes().size(), before);
    button.setEnabled(true);
    // One frame after enabling, the first icon is already reported, and the second log line shows
    // that the whole show ran again.
    Step();
    EXPECT_EQ(Changes().size(), before + 1);
    EXPECT_EQ(log.Count(">>>>>>Show More Games"), 2);
}

// In the editor the icons come from the packaged app list and not from the native side, and they
// take turns in list order instead of at random.
TEST_F(MoreGameButtonTest, TheEditorPreviewCyclesThePackagedAppsAndAClickOnlyPlaysTheSound) {
    vanta::App().platform = vanta::PlatformKind::Editor;
    auto& button = Button();
    ASSERT_TRUE(button.m_AppClass);
    ASSERT_EQ(button.m_AppClass->apps.size(), 3u);
    EXPECT_EQ(button.m_Image->sprite->texture()->name(), "moregame_btn");
    EXPECT_EQ(button.m_Image->sprite->pivot(), glm::vec2(0.285f, 0.285f));
    std::vector<std::string> shown;
    auto current = [&] { return Icon(button).sprite ? Icon(button).sprite->texture()->name() : std::string(); };
    for (int i = 0; i < 4; ++i) {
        // Waits for a preview icon that differs from the last one noted, so that each icon is
        // noted once however many frames it stays. The template's own icon is skipped because its
        // name does not begin with "preview_icon_".
        ASSERT_TRUE(StepUntil([&] { return current().rfind("preview_icon_", 0) == 0 && (shown.empty() || current() != shown.back()); }, 600));
        shown.push_back(current());
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"preview_icon_1", "preview_icon_2", "preview_icon_3", "preview_icon_1"}));
    // This is the index to show next, not the current one: after four icons out of three the
    // position is 4 mod 3 = 1, while the icon on screen has index 0, the one the click below logs.
    EXPECT_EQ(button.m_iconIndex, 1);

    // Forgets the calls made up to here, so that the last check covers the click alone.
    fake->ClearRecords();
    Click(button);
    EXPECT_TRUE(log.Contains(">>>>>>>>>>>>>>Clicked More Game Button, index:0"));
    EXPECT_TRUE(fake->calls().empty()) << Describe(fake->calls().front());
}
