#include "cards/applet_karo.h"

namespace simcards {

KaroApplet::KaroApplet() : SimulatedApplet({}) {}

}  // namespace simcards
