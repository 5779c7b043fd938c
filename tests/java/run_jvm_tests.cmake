# Runs the JUnit suite in one JVM with -Xcheck:jni. Fails when a test fails or when the JVM
# reports any misuse of JNI, even one that a test did not notice.
set(java_command
  ${JAVA} -Xcheck:jni
  -Dcorvexj6cf.library=${CORVEXJ6CF}
  -Dcorvex.library=${CORVEX}
  -Dapdutest.simcards=${SIMCARDS}
  -Dapdutest.probe=${PROBE}
  -Dapdutest.ocfprobe=${OCFPROBE}
  -jar ${JUNIT}
  --class-path ${CLASSES}
  --scan-class-path
  # The tests through a real PC/SC stack run apart, with the stack they need.
  --exclude-tag pcsc
  --disable-banner
  --disable-ansi-colors
  --details=tree
  --fail-if-no-tests)

set(environment)
if(PRELOAD)
  # The JVM handles its own SIGSEGV and keeps memory until exit: let it.
  list(APPEND environment
       "LD_PRELOAD=${PRELOAD}"
       "ASAN_OPTIONS=detect_leaks=0:handle_segv=0:allow_user_segv_handler=1:use_sigaltstack=0"
       "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -E env ${environment} ${java_command}
                OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE status)
message("${output}")

if(output MATCHES "WARNING in native method|FATAL ERROR in native method|WARNING: JNI local refs")
  message(FATAL_ERROR "the JVM reported a JNI problem (see above)")
endif()
if(NOT status EQUAL 0)
  message(FATAL_ERROR "JVM tests failed (exit status ${status})")
endif()
