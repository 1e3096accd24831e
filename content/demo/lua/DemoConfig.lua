-- What the demo content does, in one place.
return {
    module = "home",
    mainScene = "MainPage",
    subApp = "level_1",
}
