# The tools' own readers: the settings value files behind every instance, `velmora presets
# show`, and the command-line value parsers of velmora and aaxhost.
velmora_add_fuzzer(fuzz_settings_values SOURCES ${CMAKE_CURRENT_LIST_DIR}/tools/fuzz_settings_values.cpp
  LIBS qrt_presets qrt_platform_registry)

set(velmora_tool_dir ${PROJECT_SOURCE_DIR}/tools/velmora)
velmora_add_fuzzer(fuzz_preset_show
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tools/fuzz_preset_show.cpp ${velmora_tool_dir}/preset_files.cpp
          ${velmora_tool_dir}/settings.cpp ${velmora_tool_dir}/cli.cpp
  LIBS qrt_presets qrt_platform_files velmora_engine)
target_include_directories(fuzz_preset_show PRIVATE ${velmora_tool_dir})

# aaxhost_lib is defined later (tools/ comes after fuzz/); the name resolves at generation.
velmora_add_fuzzer(fuzz_cli_values
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tools/fuzz_cli_values.cpp ${velmora_tool_dir}/settings.cpp
          ${velmora_tool_dir}/cli.cpp
  LIBS aaxhost_lib velmora_engine qrt_presets)
target_include_directories(fuzz_cli_values PRIVATE ${velmora_tool_dir} ${PROJECT_SOURCE_DIR}/tools/aaxhost)
