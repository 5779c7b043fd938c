# Records the SEEDS (<target>/<scenario>) with RECORDER into OUT and compares each with its
# file under CORPUS.
file(REMOVE_RECURSE ${OUT})
set(scenarios "")
foreach(seed ${SEEDS})
  get_filename_component(name ${seed} NAME)
  list(APPEND scenarios ${name})
endforeach()
execute_process(COMMAND ${RECORDER} ${OUT} ${scenarios} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the recorder failed")
endif()
foreach(seed ${SEEDS})
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT}/${seed} ${CORPUS}/${seed}
                  RESULT_VARIABLE differs)
  if(differs)
    message(FATAL_ERROR "${seed} recorded again differs from the committed seed")
  endif()
endforeach()
