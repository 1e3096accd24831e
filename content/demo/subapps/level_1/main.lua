-- The demo sub-app level_1: a mini-game stand-in that only greets.
print("level_1: hello from the demo sub-app")
return {name = "level_1"}
