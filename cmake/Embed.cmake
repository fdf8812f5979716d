# orlume_embed(SYMBOL INPUT SOURCES): adds to the list SOURCES a generated
# source that defines the bytes of the file INPUT as SYMBOL and SYMBOL_SIZE
# in namespace orlume::embedded (EmbedFile.cmake), made again when INPUT
# changes.
set(ORLUME_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/EmbedFile.cmake)
function(orlume_embed symbol input sources)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/embedded/${symbol}.cpp)
  get_filename_component(name ${input} NAME)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${output} -DSYMBOL=${symbol}
            -P ${ORLUME_EMBED_SCRIPT}
    DEPENDS ${input} ${ORLUME_EMBED_SCRIPT}
    COMMENT "Embedding ${name}")
  set(${sources} ${${sources}} ${output} PARENT_SCOPE)
endfunction()
