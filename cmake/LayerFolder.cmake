# orlume_layer_folder(TARGET FOLDER): the headers of the library TARGET are
# those of FOLDER, included as "NAME/x.hpp" (NAME the folder's last
# component). TARGET exports a generated directory that holds nothing but a
# link NAME to FOLDER, so that a source sees the folders of the libraries it
# links and no others: an include of a layer above fails to compile.
function(orlume_layer_folder target folder)
  get_filename_component(name ${folder} NAME)
  set(dir ${CMAKE_BINARY_DIR}/layers/${target})
  file(MAKE_DIRECTORY ${dir})
  file(CREATE_LINK ${folder} ${dir}/${name} SYMBOLIC)
  target_include_directories(${target} PUBLIC ${dir})
endfunction()
