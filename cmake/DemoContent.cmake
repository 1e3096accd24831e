# The demo content package, built from content/demo with vanta-pack.
#
# Included from the top-level CMakeLists.txt it defines the target vanta_demo_content; the same file
# run with `cmake -P` (by that target) does the packing:
#   1. stages content/demo in the build folder with the content version script (resVersion of
#      config.json) and builds its bundles (raw/ goes to mainappraw/);
#   2. writes that build as the snapshot packaged with the app: app/data/StreamingAssets/
#      {mainapp.txt, lua.zip, mainapp.zip, mainappraw.zip, config.json};
#   3. publishes version wrapVersion (the same bundles, lua_comm rebuilt with the newer content
#      version, so an update has a file to fetch) and the sub-app level_1 into demo-server/ for
#      android and ios in test mode, as the content server serves them.

if(CMAKE_SCRIPT_MODE_FILE)
  function(demo_run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
    if(NOT result EQUAL 0)
      string(REPLACE ";" " " shown "${ARGN}")
      message(FATAL_ERROR "demo content: `${shown}` failed (${result}):\n${errors}")
    endif()
  endfunction()

  file(READ "${DEMO_SOURCE}/config.json" config)
  string(JSON snapshot_version GET "${config}" resVersion)
  string(JSON published_version GET "${config}" wrapVersion)
  if(NOT snapshot_version GREATER 0 OR NOT published_version GREATER snapshot_version)
    message(FATAL_ERROR "demo content: config.json needs 0 < resVersion < wrapVersion "
                        "(has ${snapshot_version} and ${published_version})")
  endif()

  set(staged "${DEMO_WORK}/source")
  set(snapshot "${DEMO_WORK}/built-${snapshot_version}")
  set(published "${DEMO_WORK}/built-${published_version}")
  set(newer_comm "${DEMO_WORK}/comm-${published_version}")
  file(REMOVE_RECURSE "${staged}" "${snapshot}" "${published}" "${newer_comm}")
  file(MAKE_DIRECTORY "${DEMO_WORK}")
  file(COPY "${DEMO_SOURCE}/" DESTINATION "${staged}" PATTERN "tools" EXCLUDE)

  file(WRITE "${staged}/lua/Comm/ContentVersion.lua" "return ${snapshot_version}\n")

  demo_run("${DEMO_PACK}" bundles --source "${staged}" --out "${snapshot}")
  demo_run("${DEMO_PACK}" snapshot --content "${snapshot}" --out "${DEMO_STREAMING}")

  file(COPY "${snapshot}/" DESTINATION "${published}")
  file(COPY "${staged}/lua/Comm/" DESTINATION "${newer_comm}")
  file(WRITE "${newer_comm}/ContentVersion.lua" "return ${published_version}\n")
  demo_run("${DEMO_PACK}" bundle --source "${newer_comm}" --out "${published}/lua/lua_comm.vanta3d"
           --name "lua/lua_comm.vanta3d")
  demo_run("${DEMO_PACK}" publish --content "${published}" --out "${DEMO_SERVER}" --platform android --platform ios
           --mode test --version ${published_version} --subapp "level_1:${staged}/subapps")
  file(WRITE "${DEMO_WORK}/versions.txt" "snapshot ${snapshot_version}\npublished ${published_version}\n")
  return()
endif()

# The launch music in content/demo/commonbgm was written by this tool; rebuild it to change the loop:
#   build/vanta-demo-music "content/demo/commonbgm/French Guitar Jazz V2 Verse Loop.wav"
add_executable(vanta-demo-music ${CMAKE_SOURCE_DIR}/content/demo/tools/make_music_loop.cpp)

file(GLOB_RECURSE VANTA_DEMO_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/content/demo/*)
set(VANTA_DEMO_WORK ${CMAKE_BINARY_DIR}/demo-content)
set(VANTA_DEMO_STREAMING ${CMAKE_BINARY_DIR}/app/data/StreamingAssets)
set(VANTA_DEMO_SERVER ${CMAKE_BINARY_DIR}/demo-server)
set(VANTA_DEMO_STAMP ${VANTA_DEMO_WORK}/packed.stamp)

set(VANTA_DEMO_OUTPUTS ${VANTA_DEMO_STAMP})
foreach(file mainapp.txt lua.zip mainapp.zip mainappraw.zip config.json)
  list(APPEND VANTA_DEMO_OUTPUTS ${VANTA_DEMO_STREAMING}/${file})
endforeach()

add_custom_command(
  OUTPUT ${VANTA_DEMO_OUTPUTS}
  COMMAND ${CMAKE_COMMAND}
          -DDEMO_SOURCE=${CMAKE_SOURCE_DIR}/content/demo
          -DDEMO_WORK=${VANTA_DEMO_WORK}
          -DDEMO_STREAMING=${VANTA_DEMO_STREAMING}
          -DDEMO_SERVER=${VANTA_DEMO_SERVER}
          -DDEMO_PACK=$<TARGET_FILE:vanta-pack>
          -P ${CMAKE_SOURCE_DIR}/cmake/DemoContent.cmake
  COMMAND ${CMAKE_COMMAND} -E touch ${VANTA_DEMO_STAMP}
  DEPENDS ${VANTA_DEMO_SOURCES} ${CMAKE_SOURCE_DIR}/cmake/DemoContent.cmake vanta-pack
  COMMENT "Packing the demo content: snapshot in app/data/StreamingAssets, newer version in demo-server"
  VERBATIM)
add_custom_target(vanta_demo_content ALL DEPENDS ${VANTA_DEMO_OUTPUTS})
# The app data copy must not run after the snapshot and race it for the same folder.
add_dependencies(vanta_demo_content vanta_app_data vanta-serve)
