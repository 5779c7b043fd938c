# Points CMake's Java and JNI modules at the JDK whose javac is on the PATH, when neither a
# JAVA_HOME variable nor a JAVA_HOME environment variable names one: Debian installs its JDKs
# under /usr/lib/jvm without the default-java link those modules look for.
if(NOT JAVA_HOME AND NOT DEFINED ENV{JAVA_HOME})
  find_program(LIBAPDU_JAVAC javac)
  if(LIBAPDU_JAVAC)
    get_filename_component(_javac_real "${LIBAPDU_JAVAC}" REALPATH)
    get_filename_component(_java_bin "${_javac_real}" DIRECTORY)
    get_filename_component(_java_home "${_java_bin}" DIRECTORY)
    set(JAVA_HOME "${_java_home}" CACHE PATH "JDK used for the Java bridge and its tests")
  endif()
endif()
