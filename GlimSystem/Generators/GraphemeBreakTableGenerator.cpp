// Writes the grapheme break classes of every scalar, as ICU reports them, into a C++ source: the
// relay cuts text at cluster boundaries without loading ICU, from the same data ICU would use.
#include <cstdio>
#include <fstream>
#include <iostream>

#include <unicode/uchar.h>
#include <unicode/uscript.h>

namespace {

// Grapheme_Cluster_Break values below 32, then the flags of ICU's further rules: emoji ZWJ
// sequences and the Indic conjuncts of the scripts its character rules name.
constexpr int extendedPictographic = 32;
constexpr int linkingConsonant = 64;
constexpr int virama = 128;
constexpr int combiningClass = 256;

bool inConjunctScript(UChar32 scalar) {
    UErrorCode error = U_ZERO_ERROR;
    const UScriptCode script = uscript_getScript(scalar, &error);
    return script == USCRIPT_GUJARATI || script == USCRIPT_TELUGU || script == USCRIPT_MALAYALAM ||
           script == USCRIPT_ORIYA || script == USCRIPT_BENGALI || script == USCRIPT_DEVANAGARI;
}

int classOf(UChar32 scalar) {
    int value = u_getIntPropertyValue(scalar, UCHAR_GRAPHEME_CLUSTER_BREAK);
    if (u_hasBinaryProperty(scalar, UCHAR_EXTENDED_PICTOGRAPHIC)) value |= extendedPictographic;
    if (inConjunctScript(scalar)) {
        const int category = u_getIntPropertyValue(scalar, UCHAR_INDIC_SYLLABIC_CATEGORY);
        if (category == U_INSC_CONSONANT) value |= linkingConsonant;
        if (category == U_INSC_VIRAMA) value |= virama;
    }
    if (u_getCombiningClass(scalar) != 0) value |= combiningClass;
    return value;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: " << argv[0] << " <output.cpp>\n";
        return 1;
    }
    std::ofstream out(argv[1]);
    out << "// Generated at build time from ICU " << U_UNICODE_VERSION << " data; do not edit.\n"
        << "#include \"GlimSystem/Text/GraphemeBreakTable.hpp\"\n\n"
        << "namespace glim::sys::graphemeBreakTable {\n\n"
        << "const Range ranges[] = {\n";
    std::size_t count = 0;
    UChar32 first = 0;
    int current = classOf(0);
    const auto emit = [&](UChar32 last) {
        if (current != 0) {
            out << "    {0x" << std::hex << first << ", 0x" << last << std::dec << ", " << current << "},\n";
            ++count;
        }
    };
    for (UChar32 scalar = 1; scalar <= 0x10FFFF; ++scalar) {
        const int value = classOf(scalar);
        if (value == current) continue;
        emit(scalar - 1);
        first = scalar;
        current = value;
    }
    emit(0x10FFFF);
    out << "};\n\nconst std::size_t rangeCount = " << count
        << ";\n\n}  // namespace glim::sys::graphemeBreakTable\n";
    return out.good() ? 0 : 1;
}
