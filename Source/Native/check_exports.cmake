# Fails unless the library defines exactly the thirteen native methods of its Java class as
# dynamic symbols and needs no libjvm. Run with -DLIBRARY=... -DNM=... -DREADELF=... and
# -DPREFIX=Java_<class in JNI form>_
if(NOT PREFIX)
  message(FATAL_ERROR "PREFIX names the Java class's exports, such as Java_ru_..._Corvex_")
endif()
set(prefix ${PREFIX})
set(expected)
foreach(method createToken destroyToken Login Logout getTokenSerial getDirList openDir closeDir
               deleteFile storeFile getFileSize readFile changePin)
  list(APPEND expected ${prefix}${method})
endforeach()
list(SORT expected)

execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
                OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(exported)
foreach(line ${lines})
  # "<address> <type> <name>"; a version node would show up too and count as an export.
  if(line MATCHES "^[0-9a-fA-F]* *[A-Za-z] ([^ ]+)$")
    list(APPEND exported ${CMAKE_MATCH_1})
  endif()
endforeach()
list(SORT exported)

if(NOT exported STREQUAL expected)
  string(REPLACE ";" "\n  " shown "${exported}")
  message(FATAL_ERROR "exported symbols differ from the thirteen native methods:\n  ${shown}")
endif()

execute_process(COMMAND ${READELF} -d ${LIBRARY} OUTPUT_VARIABLE dynamic RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "readelf failed on ${LIBRARY}")
endif()
if(dynamic MATCHES "libjvm")
  message(FATAL_ERROR "${LIBRARY} must not need libjvm")
endif()
message(STATUS "exactly the ${prefix}* methods are exported; no libjvm needed")
