# Each layer of src/ is a library that sees only its own headers and those of the layers it links:
# its headers are linked one by one into a folder of its own under build/layers/, and that folder
# (never src/ itself) is its include path. An include of a higher layer then fails to build.
#
# pw_layer_headers(<target> <header>...) with header paths relative to src/, e.g. engine/utf8.h.
function(pw_layer_headers target)
  set(root ${CMAKE_BINARY_DIR}/layers/${target})
  file(REMOVE_RECURSE ${root})
  foreach(header IN LISTS ARGN)
    get_filename_component(folder ${root}/${header} DIRECTORY)
    file(MAKE_DIRECTORY ${folder})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${header} ${root}/${header} SYMBOLIC)
  endforeach()
  target_include_directories(${target} PUBLIC ${root})
endfunction()

# The headers of one folder of src/ (relative to src/), found again when one is added or removed.
function(pw_folder_headers out folder)
  file(GLOB headers CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}/src
       ${PROJECT_SOURCE_DIR}/src/${folder}/*.h)
  set(${out} ${headers} PARENT_SCOPE)
endfunction()
