// The string literal form and the Unicode 15.0 tables it escapes by.
#include "tokens/string_literal.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>

#include "tokens/unicode_tables.h"

namespace tavrin {
namespace {

// Narrow literals below are UTF-8: "\u00e9" is the two bytes C3 A9.
struct BodyCase {
  const char* name;
  std::string text;
  std::string body;
};

void PrintTo(const BodyCase& c, std::ostream* os) { *os << c.name; }

class StringLiteralBody : public testing::TestWithParam<BodyCase> {};

TEST_P(StringLiteralBody, SpellsTheText) {
  EXPECT_EQ(string_literal_body(GetParam().text), GetParam().body);
}

std::string case_name(const testing::TestParamInfo<BodyCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(
    ShortEscapes, StringLiteralBody,
    testing::Values(BodyCase{"QuotationMark", "\"", "\\\""}, BodyCase{"Backslash", "\\", "\\\\"},
                    BodyCase{"Nul", std::string(1, '\0'), "\\0"}, BodyCase{"Tab", "\t", "\\t"},
                    BodyCase{"LineFeed", "\n", "\\n"}, BodyCase{"CarriageReturn", "\r", "\\r"},
                    BodyCase{"AmongText", "a\"b\\c\n", "a\\\"b\\\\c\\n"},
                    // NUL then a digit must not read back as another escape.
                    BodyCase{"NulBeforeDigit", std::string{'\0', '1'}, "\\01"}),
    case_name);

INSTANTIATE_TEST_SUITE_P(
    StaysAsWritten, StringLiteralBody,
    testing::Values(
        BodyCase{"Empty", "", ""},
        BodyCase{"Ascii", "This corresponds to [`x`](y).", "This corresponds to [`x`](y)."},
        BodyCase{"Apostrophe", "'", "'"}, BodyCase{"Space", " ", " "}, BodyCase{"Tilde", "~", "~"},
        BodyCase{"LatinSmallEWithAcute", "\u00e9", "\u00e9"},          // Ll
        BodyCase{"CjkIdeographInsideRange", "\u65e5", "\u65e5"},       // Lo, 4E00..9FFF entry
        BodyCase{"HangulSyllableInsideRange", "\ud55c", "\ud55c"},     // Lo, AC00..D7A3 entry
        BodyCase{"CjkExtensionHNewIn15", "\U00031350", "\U00031350"},  // Lo, added in 15.0
        BodyCase{"GrinningFace", "\U0001F600", "\U0001F600"},          // So
        BodyCase{"ReplacementCharacter", "\ufffd", "\ufffd"},          // So
        // Sk and Grapheme_Base in 15.0, not Grapheme_Extend.
        BodyCase{"SkinToneModifier", "\U0001F3FB", "\U0001F3FB"},
        BodyCase{"ThumbsUpWithSkinTone", "\U0001F44D\U0001F3FF", "\U0001F44D\U0001F3FF"}),
    case_name);

INSTANTIATE_TEST_SUITE_P(
    NotPrintable, StringLiteralBody,
    testing::Values(BodyCase{"StartOfHeading", "\x01", "\\u{1}"},           // Cc
                    BodyCase{"VerticalTab", "\x0b", "\\u{b}"},              // Cc, no short escape
                    BodyCase{"Delete", "\x7f", "\\u{7f}"},                  // Cc
                    BodyCase{"NextLine", "\u0085", "\\u{85}"},              // Cc, two bytes
                    BodyCase{"NoBreakSpace", "\u00a0", "\\u{a0}"},          // Zs
                    BodyCase{"IdeographicSpace", "\u3000", "\\u{3000}"},    // Zs
                    BodyCase{"LineSeparator", "\u2028", "\\u{2028}"},       // Zl
                    BodyCase{"ParagraphSeparator", "\u2029", "\\u{2029}"},  // Zp
                    BodyCase{"SoftHyphen", "\u00ad", "\\u{ad}"},            // Cf
                    BodyCase{"ZeroWidthSpace", "\u200b", "\\u{200b}"},      // Cf
                    BodyCase{"ByteOrderMark", "\ufeff", "\\u{feff}"},       // Cf
                    BodyCase{"LanguageTag", "\U000E0001", "\\u{e0001}"},    // Cf, plane 14
                    BodyCase{"PrivateUseFirst", "\ue000", "\\u{e000}"},     // Co
                    BodyCase{"PrivateUseLast", "\uf8ff", "\\u{f8ff}"},      // Co
                    BodyCase{"PlaneSixteenPrivateUse", "\U0010FFFD", "\\u{10fffd}"},  // Co
                    BodyCase{"UnassignedGreek", "\u0378", "\\u{378}"},                // Cn
                    BodyCase{"Noncharacter", "\uffff", "\\u{ffff}"},                  // Cn
                    BodyCase{"AddedOnlyInLaterVersions", "\u2ffc", "\\u{2ffc}"},      // Cn in 15.0
                    BodyCase{"LastCodePoint", "\U0010FFFF", "\\u{10ffff}"}),          // Cn
    case_name);

INSTANTIATE_TEST_SUITE_P(
    GraphemeExtend, StringLiteralBody,
    testing::Values(BodyCase{"CombiningAcuteAccent", "\u0301", "\\u{301}"},  // Mn
                    BodyCase{"AccentAfterItsLetter", "e\u0301", "e\\u{301}"},
                    BodyCase{"CyrillicMillionsSign", "\u0489", "\\u{489}"},        // Me
                    BodyCase{"VariationSelector16", "\ufe0f", "\\u{fe0f}"},        // Mn
                    BodyCase{"VariationSelector256", "\U000E01EF", "\\u{e01ef}"},  // Mn
                    BodyCase{"ZeroWidthNonJoiner", "\u200c", "\\u{200c}"},  // Other_Grapheme_Extend
                    // ZWJ is not Grapheme_Extend but is Cf, so it is escaped too.
                    BodyCase{"ZwjSequence", "\U0001F468\u200d\U0001F469",
                             "\U0001F468\\u{200d}\U0001F469"}),
    case_name);

// A code point and whether the table function holds for it.
struct PropertyCase {
  char32_t code_point;
  bool holds;
};

void PrintTo(const PropertyCase& c, std::ostream* os) {
  *os << "U+" << std::hex << std::uppercase << static_cast<unsigned>(c.code_point);
}

std::string property_case_name(const testing::TestParamInfo<PropertyCase>& info) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "U%04X", static_cast<unsigned>(info.param.code_point));
  return hex;
}

class IsGraphemeExtend : public testing::TestWithParam<PropertyCase> {};

TEST_P(IsGraphemeExtend, MatchesUnicode15) {
  EXPECT_EQ(unicode::is_grapheme_extend(GetParam().code_point), GetParam().holds);
}

// The edges of the first range (0300..036F), of a range merged from an Mn run
// and an Me run (0483..0487 and 0488..0489), and of the last range (E0100..E01EF).
INSTANTIATE_TEST_SUITE_P(RangeEdges, IsGraphemeExtend,
                         testing::Values(PropertyCase{0x0000, false}, PropertyCase{0x02FF, false},
                                         PropertyCase{0x0300, true}, PropertyCase{0x036F, true},
                                         PropertyCase{0x0370, false}, PropertyCase{0x0482, false},
                                         PropertyCase{0x0483, true}, PropertyCase{0x0487, true},
                                         PropertyCase{0x0488, true}, PropertyCase{0x0489, true},
                                         PropertyCase{0x048A, false}, PropertyCase{0x0900, true},
                                         PropertyCase{0x0903, false},  // Mc, a spacing mark
                                         PropertyCase{0x200C, true}, PropertyCase{0x200D, false},
                                         PropertyCase{0x1F3FB, false}, PropertyCase{0xE00FF, false},
                                         PropertyCase{0xE0100, true}, PropertyCase{0xE01EF, true},
                                         PropertyCase{0xE01F0, false},
                                         PropertyCase{0x10FFFF, false}),
                         property_case_name);

class IsPrintable : public testing::TestWithParam<PropertyCase> {};

TEST_P(IsPrintable, MatchesUnicode15) {
  EXPECT_EQ(unicode::is_printable(GetParam().code_point), GetParam().holds);
}

// Around the control blocks, U+0020, an unassigned gap (0378..0379), the
// surrogate and private use blocks, the CJK Extension H range new in 15.0,
// and both ends of the code space.
INSTANTIATE_TEST_SUITE_P(RangeEdges, IsPrintable,
                         testing::Values(PropertyCase{0x0000, false}, PropertyCase{0x001F, false},
                                         PropertyCase{0x0020, true}, PropertyCase{0x007E, true},
                                         PropertyCase{0x007F, false}, PropertyCase{0x009F, false},
                                         PropertyCase{0x00A0, false}, PropertyCase{0x00A1, true},
                                         PropertyCase{0x0301, true},  // Mn is printable
                                         PropertyCase{0x0377, true}, PropertyCase{0x0378, false},
                                         PropertyCase{0x0379, false}, PropertyCase{0x037A, true},
                                         PropertyCase{0x200C, false}, PropertyCase{0xD7FB, true},
                                         PropertyCase{0xD7FC, false}, PropertyCase{0xD800, false},
                                         PropertyCase{0xDFFF, false}, PropertyCase{0xE000, false},
                                         PropertyCase{0xF8FF, false}, PropertyCase{0xF900, true},
                                         PropertyCase{0x2EBE0, true}, PropertyCase{0x2EBE1, false},
                                         PropertyCase{0x31350, true}, PropertyCase{0x32000, true},
                                         PropertyCase{0x323AF, true}, PropertyCase{0x323B0, false},
                                         PropertyCase{0xE0100, true},
                                         PropertyCase{0x10FFFF, false}),
                         property_case_name);

}  // namespace
}  // namespace tavrin
