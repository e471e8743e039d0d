# User preset files for `velmora process --preset-file` and `velmora presets`.
target_sources(velmora PRIVATE ${CMAKE_CURRENT_LIST_DIR}/preset_files.cpp)
target_link_libraries(velmora PRIVATE qrt_presets qrt_platform_files)
