/*
 * Tests fix the rules of db::parseStatementText: which colon-led names become parameter markers,
 * how white space and comments fold outside quotes, and which text after a colon is refused. A
 * parse gives text pieces around the markers, each marker as an index into the names, and the
 * names in order of first use. render stitches these back into one string, so a single expected
 * string checks pieces and markers together. Text with no colon comes back unchanged, and every
 * bad marker throws db::Error with one fixed message.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/Error.h"
#include "db/StatementText.h"

namespace {

// The rewritten text with each marker shown as {name of its parameter}.
std::string render(const db::ParsedStatement& parsed) {
    // Relies on pieces holding exactly one more entry than markers, which the test checks first.
    // For ":a+:b" the pieces are "", "+" and "", the markers are 0 and 1, and the result is
    // "{a}+{b}".
    std::string out = parsed.pieces.at(0);
    for (std::size_t i = 0; i < parsed.markers.size(); ++i) {
        // A marker holds an index, not its own spelling. So ":a, :B, :A, :b" renders as {a}, {B},
        // {a}, {B}, taking each name as first written.
        out += "{" + parsed.names.at(parsed.markers[i]) + "}";
        out += parsed.pieces.at(i + 1);
    }
    return out;
}

struct RewriteCase {
    const char* name;
    std::string text;
    // Expected rewritten text: blanks folded to one, ends trimmed, comments dropped, and each
    // marker shown as {name}.
    std::string sent;                 // with {name} where a marker stands
    // Names compared in order of first use, with a repeat under another letter case left out.
    std::vector<std::string> params;  // in order of first use
};

// Lets gtest print a failing case by its name instead of the struct's raw bytes.
void PrintTo(const RewriteCase& c, std::ostream* os) { *os << c.name; }

class StatementRewriteTest : public ::testing::TestWithParam<RewriteCase> {};

TEST_P(StatementRewriteTest, RewritesAndDefinesParameters) {
    const auto& c = GetParam();
    const db::ParsedStatement parsed = db::parseStatementText(c.text);
    EXPECT_TRUE(parsed.rewritten);
    // Every marker sits between two pieces, even at the very start or end of the text.
    EXPECT_EQ(parsed.pieces.size(), parsed.markers.size() + 1);
    EXPECT_EQ(render(parsed), c.sent);
    EXPECT_EQ(parsed.names, c.params);
}

// The lambda names each instance after RewriteCase::name, so these names must be unique and usable
// as test names.
INSTANTIATE_TEST_SUITE_P(
    Rules, StatementRewriteTest,
    ::testing::Values(
        RewriteCase{"InsertOverLinesFoldsToOneLine",
                    "insert into t (a,\r\nb)\r\nvalues (\r\n:pa\r\n,\r\n:pb\r\n)\r\n",
                    "insert into t (a, b) values ( {pa} , {pb} )", {"pa", "pb"}},
        RewriteCase{"TabsAndBlankRunsFold", "select\t\t:a ,   \t :b", "select {a} , {b}", {"a", "b"}},
        RewriteCase{"ControlCharactersCountAsWhiteSpace", "select\x01\x02:a\x1f\x7f", "select {a} \x7f", {"a"}},
        RewriteCase{"TrimmedAtBothEnds", " \r\n\t:a \r\n ", "{a}", {"a"}},
        RewriteCase{"MarkerAtStartAndEnd", ":a+:b", "{a}+{b}", {"a", "b"}},
        RewriteCase{"ColonOnlyInsideQuotesStillRewrites", "select  ':'\r\n", "select ':'", {}},
        RewriteCase{"HashCommentDropped", "select :a # and :b\r\nfrom t", "select {a} from t", {"a"}},
        RewriteCase{"HashCommentEndsAtCarriageReturn", "select :a #:b\r:c", "select {a} {c}", {"a", "c"}},
        RewriteCase{"DashCommentDropped", "select :a -- :b\r\n, 1", "select {a} , 1", {"a"}},
        RewriteCase{"DashCommentNeedsNoBlankAfterIt", "select :a--:b\r\n", "select {a}", {"a"}},
        RewriteCase{"SingleDashIsMinus", "select :a-:b", "select {a}-{b}", {"a", "b"}},
        RewriteCase{"BlockCommentDropped", "select /* :b */ :a", "select {a}", {"a"}},
        RewriteCase{"BlockCommentOverLines", "select 1 /* x\r\n:y\r\n*/ + :a", "select 1 + {a}", {"a"}},
        RewriteCase{"BlockCommentBetweenWordsKeepsThemApart", "select/*:x*/:a", "select {a}", {"a"}},
        RewriteCase{"UnclosedBlockCommentRunsToTheEnd", "select :a /* :b", "select {a}", {"a"}},
        RewriteCase{"SlashAloneIsDivision", "select :a/:b", "select {a}/{b}", {"a", "b"}},
        RewriteCase{"MarkerInSingleQuotes", "select ':b', :a", "select ':b', {a}", {"a"}},
        RewriteCase{"MarkerInDoubleQuotes", "select \":b\", :a", "select \":b\", {a}", {"a"}},
        RewriteCase{"MarkerInBackQuotes", "select `:b` from t where x = :a", "select `:b` from t where x = {a}", {"a"}},
        RewriteCase{"WhiteSpaceInsideQuotesKept", "select 'a  \r\n\t b', :x", "select 'a  \r\n\t b', {x}", {"x"}},
        RewriteCase{"CommentSignsInsideQuotesKept", "select '-- # /* :b */', :a", "select '-- # /* :b */', {a}", {"a"}},
        RewriteCase{"BackslashEscapedQuote", "select 'it\\'s :b', :a", "select 'it\\'s :b', {a}", {"a"}},
        RewriteCase{"DoubledQuote", "select 'it''s :b', :a", "select 'it''s :b', {a}", {"a"}},
        RewriteCase{"BackslashInDoubleQuotes", "select \"x\\\" :b\", :a", "select \"x\\\" :b\", {a}", {"a"}},
        RewriteCase{"BackQuotedNameKnowsNoBackslash", "select `a\\`, :a", "select `a\\`, {a}", {"a"}},
        RewriteCase{"UnclosedQuoteRunsToTheEnd", "select :a, ':b  \r\n", "select {a}, ':b  \r\n", {"a"}},
        RewriteCase{"DoubleColonIsPlainColon", "select a::b,  :c", "select a:b, {c}", {"c"}},
        RewriteCase{"DoubleColonBeforeName", "select 1 ::x", "select 1 :x", {}},
        RewriteCase{"ColonEqualsIsAnOperator", "set @v := :a,  @w:=1", "set @v := {a}, @w:=1", {"a"}},
        RewriteCase{"RepeatedNameIsOneParameter", "select :a, :B, :A, :b", "select {a}, {B}, {a}, {B}", {"a", "B"}},
        RewriteCase{"NameCharacters", "select :_x$1, :$y, :Z9z", "select {_x$1}, {$y}, {Z9z}", {"_x$1", "$y", "Z9z"}},
        RewriteCase{"NameWithLatinLetters", "select :pAção, :ÀÿØ×÷", "select {pAção}, {ÀÿØ×÷}", {"pAção", "ÀÿØ×÷"}},
        RewriteCase{"LatinLetterStartsAName", "select :ção", "select {ção}", {"ção"}},
        RewriteCase{"NameStopsBeforeLettersBeyondLatin1", "select :pa\xC4\x81", "select {pa}\xC4\x81", {"pa"}},
        RewriteCase{"NameStopsAtDotAndBrackets", "select :a.b, (:c)", "select {a}.b, ({c})", {"a", "c"}},
        RewriteCase{"ColumnWithBlankGivesShortName", "values (:pdata venda)", "values ({pdata} venda)", {"pdata"}},
        RewriteCase{"KeywordPrefixIsAName", "select :andy, :island, :null_x, :nota", "select {andy}, {island}, {null_x}, {nota}",
                    {"andy", "island", "null_x", "nota"}},
        RewriteCase{"NeverSplitAtSemicolon", "select :a; select :b", "select {a}; select {b}", {"a", "b"}}),
    [](const ::testing::TestParamInfo<RewriteCase>& info) { return std::string(info.param.name); });

// With no colon anywhere, nothing is folded. Double blanks, line breaks and both comment styles
// stay as written, and rewritten is false. ColonOnlyInsideQuotesStillRewrites shows that any
// colon, even a quoted one, turns folding on.
TEST(StatementTextTest, TextWithoutColonIsSentUnchanged) {
    const std::string text = "select  *\r\nfrom t -- note\r\n/* c */ where a = '  b'\r\n";
    const db::ParsedStatement parsed = db::parseStatementText(text);
    EXPECT_FALSE(parsed.rewritten);
    ASSERT_EQ(parsed.pieces.size(), 1u);
    EXPECT_EQ(parsed.pieces[0], text);
    EXPECT_TRUE(parsed.markers.empty());
    EXPECT_TRUE(parsed.names.empty());
}

// ":X" matches ":x" regardless of letter case, so both point at index 0, and ":y" gets 1.
TEST(StatementTextTest, RepeatedNameMarkersShareOneIndex) {
    const db::ParsedStatement parsed = db::parseStatementText(":x,:y,:X");
    EXPECT_EQ(parsed.markers, (std::vector<std::size_t>{0, 1, 0}));
}

struct BadMarkerCase {
    const char* name;
    std::string text;
};

void PrintTo(const BadMarkerCase& c, std::ostream* os) { *os << c.name; }

class BadMarkerTest : public ::testing::TestWithParam<BadMarkerCase> {};

// The whole statement is refused even when earlier markers were good, as LaterMarkerBad shows.
TEST_P(BadMarkerTest, FailsWithTheMarkerMessage) {
    try {
        db::parseStatementText(GetParam().text);
        FAIL() << "accepted: " << GetParam().text;
    } catch (const db::Error& e) {
        // EXPECT_STREQ compares the message as a C string. The message is the same for every kind
        // of bad marker.
        EXPECT_STREQ(e.what(), "Sinal incorreto seguido por \":\"");
    }
}

// A colon must be followed by a name start: a letter, underscore or dollar sign. Names equal to
// the operator and literal words and, or, not, xor, like, is, null, true and false are refused in
// any letter case. KeywordPrefixIsAName shows that longer names starting with these words are
// accepted.
INSTANTIATE_TEST_SUITE_P(
    Rules, BadMarkerTest,
    ::testing::Values(
        BadMarkerCase{"Blank", "select : a"}, BadMarkerCase{"LineBreak", "select :\r\na"},
        BadMarkerCase{"Digit", "select :1"}, BadMarkerCase{"Bracket", "select :(a)"},
        BadMarkerCase{"BackQuote", "select :`a`"}, BadMarkerCase{"SingleQuote", "select :'a'"},
        BadMarkerCase{"Minus", "select :-a"}, BadMarkerCase{"AtEnd", "select :"},
        BadMarkerCase{"AtEndBeforeLineBreak", "select :\r\n"}, BadMarkerCase{"CommentRightAfter", "select :/*a*/"},
        BadMarkerCase{"LetterBeyondLatin1", "select :\xC4\x81"}, BadMarkerCase{"CutUtf8", "select :\xC3"},
        BadMarkerCase{"LaterMarkerBad", "select :a, :b, :2"},
        BadMarkerCase{"And", "select 1 :and"}, BadMarkerCase{"AndUpper", "select 1 :AND 2"},
        BadMarkerCase{"Or", "select 1 :Or 2"}, BadMarkerCase{"Not", "select :nOT 1"},
        BadMarkerCase{"Xor", "select 1 :XoR 2"}, BadMarkerCase{"Like", "where a :like 'x'"},
        BadMarkerCase{"Is", "where a :IS null"}, BadMarkerCase{"Null", "select :null"},
        BadMarkerCase{"NullUpper", "select :NULL"}, BadMarkerCase{"True", "select :True"},
        BadMarkerCase{"False", "select :fAlSe"}),
    [](const ::testing::TestParamInfo<BadMarkerCase>& info) { return std::string(info.param.name); });

}  // namespace
