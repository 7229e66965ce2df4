# Common settings of every Tessarin target: warnings on, no warnings in our code.
function(tessarin_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
endfunction()

# A library made of every source file in the calling folder and its FOLDERS
# but the EXCLUDE'd ones (file names, such as a program's main.cpp). Files in
# FOLDERS are included by their folder's name ("designer/DesignerCard.h").
# tessarin_add_library(<name> LIBS <deps...> PCH <headers...> [FOLDERS <subfolders...>]
#                      [EXCLUDE <files...>])
function(tessarin_add_library name)
  cmake_parse_arguments(L "" "" "LIBS;PCH;FOLDERS;EXCLUDE" ${ARGN})
  set(folders ${CMAKE_CURRENT_SOURCE_DIR})
  foreach(folder ${L_FOLDERS})
    list(APPEND folders ${CMAKE_CURRENT_SOURCE_DIR}/${folder})
  endforeach()
  set(patterns)
  foreach(folder ${folders})
    list(APPEND patterns ${folder}/*.cpp ${folder}/*.h ${folder}/*.qrc)
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${patterns})
  foreach(excluded ${L_EXCLUDE})
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
  endforeach()
  if(NOT sources)
    # A layer whose first sources have not landed yet.
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${L_LIBS})
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${L_LIBS})
  tessarin_target_defaults(${name})
  if(L_PCH)
    target_precompile_headers(${name} PRIVATE ${L_PCH})
  endif()
endfunction()
