# Draws the sample's pictures afresh and compares them with the committed
# ones, so pictures/ never drifts from what generator/make_pictures.cpp draws.
#   cmake -DGENERATOR=... -DPICTURES=assets/sample/pictures -DWORK=dir -P check_pictures.cmake
file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${GENERATOR} ${WORK} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the picture generator failed (${result})")
endif()
file(GLOB committed RELATIVE ${PICTURES} ${PICTURES}/*)
if(NOT committed)
  message(FATAL_ERROR "no committed pictures in ${PICTURES}")
endif()
set(differ "")
foreach(name IN LISTS committed)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${PICTURES}/${name} ${WORK}/${name} RESULT_VARIABLE same)
  if(NOT same EQUAL 0)
    list(APPEND differ ${name})
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
if(differ)
  message(FATAL_ERROR "the generator no longer draws the committed ${differ}; run "
                      "kelvanto_make_pictures ${PICTURES} and commit the result")
endif()
