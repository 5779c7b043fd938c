#include "cards/applet_datastore.h"

namespace simcards {

DataStoreApplet::DataStoreApplet() : SimulatedApplet({0xA0, 0x00, 0x00, 0x04, 0x48, 0x00, 0x03, 0x01}) {}

}  // namespace simcards
