-- The demo content's main script. Main() runs once per start of the Lua host (the launch page and
-- the main page each start one); OnLevelWasLoaded runs after each scene that replaced the last.
local Config = require("DemoConfig")

frames = 0
mainCalls = 0
levels = {}

local function Say(text)
    LuaFramework.Util.Log("Demo: " .. text)
end

local function OnUpdate(deltaTime, unscaledDeltaTime)
    frames = frames + 1
end

-- The effects scene, added to the main page: a text mesh effect, a water ball thrown along a
-- curve, and a clip whose events call Lua (Misc/DemoDancer.lua).
function ShowEffects()
    VantaEngine.SceneManager.LoadScene("Effects", VantaEngine.LoadSceneMode.Additive)
    local waited = 0
    local thrown = false
    local function Watch()
        waited = waited + 1
        if not thrown then
            local ball = VantaEngine.SceneObject.Find("WaterBall")
            if ball == nil then return end
            local banner = VantaEngine.SceneObject.Find("Banner")
            banner:GetComponent("TextMeshEffect"):CaculateCharacterAdvance()
            ball:GetComponent("WaterBall"):Throw(VantaEngine.Vector3.New(3, 0, 0))
            Say("effects scene up: text mesh effect on the banner, water ball thrown at (3, 0, 0)")
            thrown = true
        elseif VantaEngine.SceneObject.Find("Splash(Clone)") ~= nil then
            Say("water ball splashed after " .. waited .. " frames")
            UpdateBeat:Remove(Watch)
        elseif waited > 600 then
            Say("water ball did not splash")
            UpdateBeat:Remove(Watch)
        end
    end
    UpdateBeat:Add(Watch)
end

-- The main page shows what content can reach: a bundle with a dependency, a sprite atlas from the
-- raw files, a sound effect and a value kept in the key-value store.
local function ShowResources()
    LuaFramework.AssetBundleManager.Instance:LoadAsset("mainapp/mainpage.vanta3d", function(bundle)
        Say("bundle loaded with its dependency: mainapp/mainpage.vanta3d")
        ShowEffects()
    end)
    local ResManager = D3GM_Utils.ResManager
    local atlas = ResManager.Asset.New("mainappraw/ui/demo_atlas.xml", ResManager.AssetType.Sprites,
        ResManager.AssetPath.PersistentData, false)
    ResManager.Instance:LoadAsset(atlas, function(asset)
        Say("sprite atlas loaded: mainappraw/ui/demo_atlas.xml")
    end, function(asset)
        Say("sprite atlas failed: mainappraw/ui/demo_atlas.xml")
    end)
    local audio = D3GM_Utils.AudioManager.Instance
    audio.loadPath = D3GM_Utils.AudioManager.LoadPath.StreamingAssets
    audio:PlayMusic("mainappraw/sfx/click.wav", 1.0, false, false)
    Say("playing sound mainappraw/sfx/click.wav from the data folder")
    local stored = SQLiteExtension.SQLite.Instance:GetValue("mainapp", "NextSceneName", "")
    Say("stored value NextSceneName = " .. tostring(stored))
end

local function InstallSubApp()
    local updater = AppUpdateAndDownloader.Instance
    if AppUpdateAndDownloader.IsAppIsInstalled(Config.subApp) then
        Say("sub-app already installed: " .. Config.subApp)
        return
    end
    updater.OnProgress = function(progress) end
    updater.OnComplete = function(name)
        Say("sub-app installed: " .. name)
        updater.OnComplete = nil
        updater.OnFail = nil
    end
    updater.OnFail = function(name)
        Say("sub-app failed: " .. name)
    end
    Say("installing sub-app " .. Config.subApp)
    updater:DownloadSonApp(Config.subApp, 0)
end

function Main()
    mainCalls = mainCalls + 1
    UpdateBeat:Add(OnUpdate)
    local scene = VantaEngine.SceneManager.GetActiveScene().name
    Say("Main() started in scene " .. scene .. ", content version " .. tostring(require("Comm/ContentVersion")))
    if scene == Config.mainScene then
        -- The rest waits for the scene-loaded call: loads started before it are disposed with the
        -- previous scene's resources.
        return
    end
    Say("build configuration: wrapVersion " .. tostring(LuaFramework.AppConst.wrapVersion) ..
        ", resVersion " .. tostring(LuaFramework.AppConst.resVersion))
    D3GM_Messenger.AddListener("demo_hello", function(who) Say("message bus says hello to " .. who) end)
    D3GM_Messenger.DispatchEvent("demo_hello", "the demo")
    ModuleManager.Instance:EnterModule(Config.module, false)
    Say("entered module " .. Config.module)
    SQLiteExtension.SQLite.Instance:SetValue("mainapp", "NextSceneName", Config.mainScene)
    Say("stored NextSceneName = " .. Config.mainScene .. ", switching through the loading page")
    VantaEngine.SceneManager.LoadScene("Loading")
end

function OnLevelWasLoaded(sceneName)
    levels[#levels + 1] = sceneName
    Say("scene loaded: " .. sceneName)
    if sceneName == Config.mainScene then
        ShowResources()
        InstallSubApp()
    end
end
