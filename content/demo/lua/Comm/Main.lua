-- The demo content's main script. Main() runs once per start of the Lua host (the launch page and
-- the main page each start one); OnLevelWasLoaded runs after each scene that replaced the last.
local Config = require("DemoConfig")

frames = 0
mainCalls = 0
levels = {}

local function Say(text)
    LuaFramework.Util.Log("Demo: " .. text)
end

-- Calls waiting for a moment of real time: {at = seconds, call = function}.
local later = {}
local clock = 0

local function After(seconds, call)
    later[#later + 1] = {at = clock + seconds, call = call}
end

local function OnUpdate(deltaTime, unscaledDeltaTime)
    frames = frames + 1
    clock = clock + unscaledDeltaTime
    for i = #later, 1, -1 do
        if later[i].at <= clock then
            local call = table.remove(later, i).call
            call()
        end
    end
end

-- The cross-promotion button: its icons come from the native more-games manager, which opens its
-- own page when the button is clicked.
local function ShowMoreGames()
    local object = MoreGameButton.ShowMoreGameBtn()
    if object == nil then
        Say("more-games button missing")
        return
    end
    object.transform:SetParent(VantaEngine.SceneObject.Find("MainPageCanvas").transform, false)
    local button = object:GetComponent("MoreGameButton")
    local moreGame = PluginManager.Instance.moreGame
    button.OnMoreGameButtonClicked:Add(function()
        Say("more-games button clicked, opening the more-games page")
        moreGame:show(MoreGameAnimationType.MGAT_BOUNCE)
    end)
    button.OnMoreGameAppear:Add(function() Say("more-games page appeared") end)
    button.OnMoreGameDisappear:Add(function() Say("more-games page closed") end)
    Say("more-games button shown")
    -- The button tells the native side its name when it starts; ask for fresh images after that.
    After(1, function()
        Say("refreshing the more-games promotion")
        moreGame:refresh()
    end)
    -- A tap on the icon once it has changed a couple of times.
    After(11, function()
        if not VantaEngine.IsNull(button) then button:OnMoreGameButtonClick() end
    end)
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

-- Drags the main page's cube onto its drop target with queued pointer input and reports what the
-- drag component says on the way.
local function DragDemo()
    local cube = VantaEngine.SceneObject.Find("DragCube")
    local target = VantaEngine.SceneObject.Find("DropTarget")
    local camera = VantaEngine.Camera.main
    if not cube or not target or not camera then
        Say("drag demo: the scene lacks its cube, target or camera")
        return
    end
    local drag = cube:GetComponent("Drag3D")
    local hovered = false
    drag.OnBeginDragAction:Add(function(d) Say("drag began on " .. d.gameObject.name) end)
    drag.OnHoverColliderAction:Add(function(d, colliders)
        if not hovered then
            hovered = true
            Say("drag hovers over " .. colliders[1].gameObject.name)
        end
    end)
    drag.OnEndDragAction:Add(function(d)
        local p = d.transform.position
        Say(string.format("drag ended at (%.2f, %.2f, %.2f), hovered the target: %s", p.x, p.y, p.z, tostring(hovered)))
    end)
    local from = camera:WorldToScreenPoint(cube.transform.position)
    local to = camera:WorldToScreenPoint(target.transform.position)
    local Input = VantaEngine.Input
    Input.QueuePress(from.x, from.y)
    for i = 1, 60 do
        Input.QueueNextFrame()
        local t = math.min(i / 30, 1)
        Input.QueueMove(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t)
    end
    Input.QueueNextFrame()
    Input.QueueRelease(to.x, to.y)
    Say("drag demo: dragging DragCube onto DropTarget")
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

-- Called after saved scripts were reloaded into the running host (vanta-host --content DIR --watch):
-- what this script took from a module at its start is taken again.
function OnReload()
    Config = require("DemoConfig")
    Say("scripts reloaded")
end

function OnLevelWasLoaded(sceneName)
    levels[#levels + 1] = sceneName
    Say("scene loaded: " .. sceneName)
    if sceneName == Config.mainScene then
        ShowResources()
        DragDemo()
        ShowMoreGames()
        InstallSubApp()
    end
end
