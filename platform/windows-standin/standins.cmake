# Windows: Linux-only sources swapped for the minimal stand-ins in this folder, so the
# plug-ins link until the real Windows platform layer replaces each of them. Each swap
# happens only while the target still compiles the Linux file, so a target whose folder
# has its own Windows source already is left alone. Included by the top-level CMakeLists
# once every folder has made its targets; see WINDOWS-TODO.md.
set(standin ${CMAKE_CURRENT_LIST_DIR})

# swap(TARGET LINUX_FILE STANDIN_FILE)
function(velmora_standin_swap target linux replacement)
  if(NOT TARGET ${target})
    return()
  endif()
  get_target_property(dir ${target} SOURCE_DIR)
  get_target_property(sources ${target} SOURCES)
  set(out)
  set(found OFF)
  foreach(s IN LISTS sources)
    get_filename_component(name ${s} NAME)
    if(name STREQUAL linux)
      list(APPEND out ${replacement})
      set(found ON)
    else()
      list(APPEND out ${s})
    endif()
  endforeach()
  if(found)
    set_property(TARGET ${target} PROPERTY SOURCES ${out})
    target_include_directories(${target} PRIVATE ${dir})
  endif()
endfunction()

# POSIX calls with Windows stand-ins (posix-standin.h and the headers beside it), forced
# into the few Linux files that are otherwise portable enough to link.
function(velmora_standin_posix target)
  if(TARGET ${target})
    get_target_property(dir ${target} SOURCE_DIR)
    set(files)
    foreach(f IN LISTS ARGN)
      if(NOT IS_ABSOLUTE ${f})
        set(f ${dir}/${f})
      endif()
      list(APPEND files ${f})
    endforeach()
    set_source_files_properties(${files} DIRECTORY ${dir} PROPERTIES
      COMPILE_OPTIONS "-include;${standin}/posix-standin.h")
    target_include_directories(${target} PRIVATE ${standin})
  endif()
endfunction()

velmora_standin_swap(qrt_platform_files QRTFiles.cpp ${standin}/QRTFilesStandIn.cpp)
velmora_standin_swap(qtk Font.cpp ${standin}/FontStandIn.cpp)
velmora_standin_swap(qtk_dgl X11Support.cpp ${standin}/X11SupportStandIn.cpp)
velmora_standin_posix(qrt_platform_registry QRTRegistry.cpp)
velmora_standin_posix(qrt_platform_shell QRTShell.cpp)
velmora_standin_posix(qrt_presets QRTPresetLibrary.cpp QRTPresetManager.cpp)
velmora_standin_posix(velmora_editor_views VelmoraArtworkCommand.cpp)
velmora_standin_posix(qrt_preset_bar ${PROJECT_SOURCE_DIR}/QRTLIB/presets/QRTPresetBarEditor.cpp)
