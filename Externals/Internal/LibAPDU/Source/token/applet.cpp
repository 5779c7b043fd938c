// The applet base: one owned object per facet, plain defaults until a family replaces them.
#include "libapdu.internal.h"

namespace libapdu {

// Each slot starts with a plain base object, so every accessor has something to hand out until a
// family's constructor replaces it.
IApplet::IApplet()
    : m_error(new IAppError()),
      m_pack(new IAppPack()),
      m_fs(new IAppFS()),
      m_facetsFs(new IAppFS()),
      m_pin(new IAppPin()),
      m_info(new IAppInfo()),
      m_label(new IAppLabel()),
      m_crypto(new IAppCrypto()),
      m_bio(new IAppBio()),
      m_session(new IAppSession()) {}

// Facets go in the reverse of their declaration order; none of them touches the sender.
IApplet::~IApplet() {}

namespace {
// Raises 0xFACE rather than returning null when a slot holds no object.
template <typename T>
T* facetOrFace(const std::unique_ptr<T>& field) {
    if (!field) Raise(0xFACE);
    return field.get();
}
}  // namespace

IAppError* IApplet::error() const { return facetOrFace(m_error); }
IAppPack* IApplet::pack() const { return facetOrFace(m_pack); }
IAppFS* IApplet::fs() const { return facetOrFace(m_fs); }
IAppFS* IApplet::facetsFs() const { return facetOrFace(m_facetsFs); }
IAppPin* IApplet::pin() const { return facetOrFace(m_pin); }
IAppInfo* IApplet::info() const { return facetOrFace(m_info); }
IAppLabel* IApplet::label() const { return facetOrFace(m_label); }
IAppCrypto* IApplet::crypto() const { return facetOrFace(m_crypto); }
IAppBio* IApplet::bio() const { return facetOrFace(m_bio); }
IAppSession* IApplet::session() const { return facetOrFace(m_session); }

namespace {
template <typename T>
void forgetIn(const std::unique_ptr<T>& facet) {
    // A null slot gives a null dynamic_cast and is skipped, as is any facet that does not derive
    // from ICardMemory.
    if (auto* memory = dynamic_cast<ICardMemory*>(facet.get())) memory->forgetCard();
}
}  // namespace

// Clears remembered card state in every slot except the error facet, which is not visited.
void IApplet::forgetCard() {
    forgetIn(m_pack);
    forgetIn(m_fs);
    forgetIn(m_facetsFs);
    forgetIn(m_pin);
    forgetIn(m_info);
    forgetIn(m_label);
    forgetIn(m_crypto);
    forgetIn(m_bio);
    forgetIn(m_session);
}

// Uses the accessors, so a missing facet raises 0xFACE here instead of leaving a null in the
// adapter. Pack, bio, session and the error facet are not carried.
CAdapter AppletToAdapter(IApplet* applet) {
    CAdapter adapter;
    adapter.fs = applet->fs();
    adapter.pin = applet->pin();
    adapter.info = applet->info();
    adapter.crypto = applet->crypto();
    adapter.label = applet->label();
    return adapter;
}

// fs() is still called inside AppletToAdapter before this line overwrites it, so the ordinary
// file-system facet must exist as well.
CAdapter AppletToFacetsAdapter(IApplet* applet) {
    CAdapter adapter = AppletToAdapter(applet);
    adapter.fs = applet->facetsFs();
    return adapter;
}

}  // namespace libapdu
