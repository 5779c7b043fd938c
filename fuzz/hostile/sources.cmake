# What the hostile-card target links besides fuzz/hostile_card.cpp, in the fuzz build and in the
# seed recorder (fuzz/recorder/): the hostile card with every family's operations on it (each
# file of fuzz/hostile/ joins) and the bridge's sources that reach no Java, the applet probe
# with the model gate.
set(BRIDGE_DIR ${CMAKE_SOURCE_DIR}/Source/Native/CorvexJ6CF/source)
file(GLOB HOSTILE_CARD_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
list(APPEND HOSTILE_CARD_SOURCES ${BRIDGE_DIR}/TokenProbe.cpp ${BRIDGE_DIR}/BridgeErrors.cpp)
