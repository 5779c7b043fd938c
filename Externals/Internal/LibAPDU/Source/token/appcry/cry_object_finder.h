// The container finder of tokens that keep their keys and certificates as objects in the
// object directory 3F00 / 6666 / 5000 / 0220: one child directory per object, FIDs 1xxx for
// certificates (file 0002 the DER certificate, file 0001 attribute fields) and 3xxx for keys
// (file 0001: a 6-byte header, then attribute fields). One attribute field carries the
// identifier that pairs a key with its certificate.
//
// The families that use this layout differ only in the shape of an attribute field, in
// which field holds the identifier and in the usage and length they give their keys; one
// template serves them over a table of those differences.
//
// The search never fails on the card's account: an object directory that cannot be read
// gives no objects, an object whose content cannot be read is left out, and an identifier
// that cannot be read stays empty. A certificate whose modulus cannot be read takes no part
// in the containers (its key stands alone).
#pragma once

#include "appcry/cry_common.h"

namespace libapdu {

struct CryObjectLayout {
    // Bytes in front of each attribute field's length byte.
    std::size_t fieldLead;
    // Certificate attribute file: bytes in front of the first field, then the fields that
    // come before the identifier.
    std::size_t certLead;
    std::size_t certFieldsBefore;
    // Key attribute file, behind its header: the fields that come before the identifier.
    std::size_t keyFieldsBefore;
    // 0: the key's usage comes from its header, 2 when the top bit of the first byte is set,
    // else 1, and stays 0 when the header cannot be read. Any other value is every key's.
    u8 keyUsage;
    // The key length every key record carries; 0 leaves it to the facet that selects it.
    u16 keyLength;
};

extern const CryObjectLayout JAVA_OBJECT_LAYOUT;
extern const CryObjectLayout MINSA_OBJECT_LAYOUT;
extern const CryObjectLayout VELT4FIPS_OBJECT_LAYOUT;

template <const CryObjectLayout& Layout>
class CCryObjectFinder : public CCryFinder {
public:
    // Searches the token through the adapter's file-system and PIN facets.
    explicit CCryObjectFinder(CAdapter facets);

    // A field is a length byte n behind the layout's lead bytes, then n value bytes; a
    // buffer that does not hold a whole first field raises 0x6281.
    static void valid_field(const bytes& buffer);
    // Removes the first field.
    static void skip_field(bytes& buffer);
    // Leaves only the first field's value.
    static void get_field(bytes& buffer);

protected:
    void getcerts() override;
    void getkeys() override;

private:
    // The FIDs of the object directory's child directories; none when the directory cannot
    // be selected or listed.
    std::vector<u16> objects();
    // The value of the field behind `before` others.
    static bytes fieldAfter(bytes buffer, std::size_t before);
};

extern template class CCryObjectFinder<JAVA_OBJECT_LAYOUT>;
extern template class CCryObjectFinder<MINSA_OBJECT_LAYOUT>;
extern template class CCryObjectFinder<VELT4FIPS_OBJECT_LAYOUT>;

// The Java finder: fields of a length byte and a value, the identifier in the third field
// (behind the header for a key), a key's usage from its header.
class CJavaFinder : public CCryObjectFinder<JAVA_OBJECT_LAYOUT> {
public:
    explicit CJavaFinder(CAdapter facets) : CCryObjectFinder(facets) {}
};

// The Minsa finder: as the Java one, with usage 3 for every key.
class CMinsaFinder : public CCryObjectFinder<MINSA_OBJECT_LAYOUT> {
public:
    explicit CMinsaFinder(CAdapter facets) : CCryObjectFinder(facets) {}
};

}  // namespace libapdu
