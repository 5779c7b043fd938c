#include "appbio/bio_vuvizoduv.h"

namespace libapdu {

CBioVuvizoduv::CBioVuvizoduv(IApplet* applet) : CFacetBase(applet) {}

}  // namespace libapdu
