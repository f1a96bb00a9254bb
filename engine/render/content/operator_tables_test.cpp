/*
 * Checks the operator tables and state maps against a separate statement of the content grammar,
 * kGrammar, whose states 1 to 4 are page, text, path and inline image. grammar() expands its rows
 * into one Op per operator, and accepts() adds the reduced map's two gaps. The tests compare table
 * sizes and look up every operator in every state. They also check the state each handler leaves
 * when run alone, and the traces of whole content snippets, including the move from the reduced
 * map to the full one.
 */
#include "engine/render/content/operator_tables.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "engine/render/content/content_test_util.h"

namespace vistrel {
namespace {

using test::TraceLog;

// The content grammar: which parser states accept each operator, and the
// state its handler leaves (0: unchanged).
struct Row {
    const char* operators;
    std::vector<int> states;
    int to;
};
const Row kGrammar[] = {
    {"d gs i j J M ri w", {1, 2, 3}, 0},
    {"q Q", {1, 3}, 0},
    {"cm", {1}, 0},
    {"g G k K rg RG sc SC scn SCN cs CS", {1, 2, 3}, 0},
    {"BMC BDC EMC MP DP", {1, 2}, 0},
    {"sh Do PS", {1}, 0},
    {"BI", {1}, 4},
    {"BT", {1}, 2},
    {"c h l m re v y", {1, 3}, 3},
    {"Tc TL Tr Ts Tw Tz Td TD Tm T* Tf Tj TJ ' \"", {2}, 0},
    {"ET", {2}, 1},
    {"f F f* n s S b b* B B*", {3}, 1},
    {"W W*", {3}, 0},
    {"ID", {4}, 0},
    {"EI", {4}, 1},
};

struct Op {
    std::string text;
    std::vector<int> states;
    int to;
};

// Splits each row on whitespace; "T*", "'" and "\"" are single words, so the 15 rows give 70
// operators.
std::vector<Op> grammar() {
    std::vector<Op> ops;
    for (const Row& row : kGrammar) {
        std::istringstream words(row.operators);
        std::string w;
        while (words >> w)
            ops.push_back({w, row.states, row.to});
    }
    return ops;
}

// Under the reduced map, state 2 has no table and the page table lacks "BT"; otherwise an operator
// is accepted exactly in the states its row lists.
bool accepts(const Op& op, int state, bool reduced) {
    if (reduced && (state == 2 || (state == 1 && op.text == "BT")))
        return false;
    for (int s : op.states) {
        if (s == state)
            return true;
    }
    return false;
}

const OperatorTable* tableOf(const OperatorStateMap& map, int state) {
    return map.find(state);
}

// A null table, as for the reduced map's text state, holds nothing. The keyword is made afresh
// from the text, so a hit does not rest on the table's own keyword object.
bool holds(const OperatorTable* table, const std::string& text) {
    PdfKeyword keyword{WString::fromUtf8(text)};
    return table && table->find(keyword) != nullptr;
}

TEST(OperatorTablesTest, SizesOfTheTablesAndMaps) {
    ASSERT_EQ(grammar().size(), 70u);
    const struct {
        const OperatorTable& table;
        int32_t count;
    } tables[] = {{pageOperatorTable(), 40},
                  {reducedPageOperatorTable(), 39},
                  {textOperatorTable(), 41},
                  {pathOperatorTable(), 41},
                  {inlineImageOperatorTable(), 2}};
    for (const auto& t : tables) {
        EXPECT_EQ(t.table.count(), t.count);
        // Every table reports 128 buckets whatever it holds, from 2 to 41 entries.
        EXPECT_EQ(t.table.bucketCount(), 128);
    }
    EXPECT_EQ(fullOperatorStateMap().count(), 4);
    EXPECT_EQ(reducedOperatorStateMap().count(), 3);
    EXPECT_EQ(fullOperatorStateMap().bucketCount(), 128);
}

// Every operator in every state of both maps, looked up with a parsed
// keyword of the same text; words outside the vocabulary nowhere.
TEST(OperatorTablesTest, AcceptanceOfEveryOperatorInEveryState) {
    for (bool reduced : {false, true}) {
        const OperatorStateMap& map = reduced ? reducedOperatorStateMap() : fullOperatorStateMap();
        for (int state = 1; state <= 4; ++state) {
            const OperatorTable* table = tableOf(map, state);
            EXPECT_EQ(table == nullptr, reduced && state == 2) << state;
            for (const Op& op : grammar()) {
                EXPECT_EQ(holds(table, op.text), accepts(op, state, reduced))
                    << op.text << " in state " << state << (reduced ? " (reduced)" : "");
            }
            // Words outside the vocabulary. "TF" and "qq" differ from real operators only by case
            // or doubling, and "true" is a keyword of another kind.
            for (const char* other : {"BX", "EX", "d0", "d1", "sm", "TF", "qq", "true"})
                EXPECT_FALSE(holds(table, other)) << other;
        }
    }
}

// Each operator run by the loop in each state: dropped or handled as the
// tables say, and handled ones leave the state their row gives. The path
// operators that count their operands are given enough.
TEST(OperatorTablesTest, HandlersMakeTheStateChangesOfTheGrammar) {
    for (bool reduced : {false, true}) {
        const OperatorStateMap& map = reduced ? reducedOperatorStateMap() : fullOperatorStateMap();
        for (int state = 1; state <= 4; ++state) {
            for (const Op& op : grammar()) {
                // A fresh interpreter per operator, started in `state`, so no check depends on the
                // one before.
                ContentInterpreter in(map, state, true);
                TraceLog trace;
                in.setStepObserver(&trace);
                // Only these three get operands; six numbers cover "c", which takes six, as well
                // as "v" and "re", which take four.
                const bool counted = op.text == "c" || op.text == "v" || op.text == "re";
                test::stepText(in, (counted ? "1 2 3 4 5 6 " : "") + op.text);
                const bool accepted = accepts(op, state, reduced);
                ASSERT_EQ(trace.lines.size(), 1u) << op.text;
                const std::string prefix = "0 " + std::to_string(state) + " " + op.text + " ";
                // rfind(..., 0) == 0 tests that the line starts with the prefix. For an accepted
                // operator only the prefix is required, since the line may end in "ok" or a
                // status.
                EXPECT_EQ(trace.lines[0].rfind(prefix + (accepted ? "" : "dropped"), 0), 0u)
                    << trace.lines[0];
                // For example, "BT" accepted in state 1 leaves 2, while "W" in state 3 has a `to`
                // of 0 and leaves 3. A dropped operator leaves the state it started in.
                const int want = accepted && op.to ? op.to : state;
                EXPECT_EQ(in.mode(), want) << op.text << " in state " << state;
            }
        }
    }
}

TEST(OperatorTablesTest, ContentGrammarThroughTheLoop) {
    // After the leading 0, each trace line gives the state before the operator, the operator and
    // its outcome. "m" moves page to path, so "q" is met in state 3 and handled while "cm" there
    // is dropped. Inside a text object the path operators and "q" are dropped. An unknown word
    // such as "zz" is dropped like any other.
    const struct {
        const char* content;
        std::vector<std::string> trace;
    } cases[] = {
        {"0 0 m q 10 10 l S", {"0 1 m ok", "0 3 q ok", "0 3 l ok", "0 3 S ok"}},
        {"0 0 m 1 0 0 1 5 5 cm 10 10 l S",
         {"0 1 m ok", "0 3 cm dropped", "0 3 l ok", "0 3 S ok"}},
        {"BT 0 0 m 1 0 0 1 0 0 cm q ET",
         {"0 1 BT ok", "0 2 m dropped", "0 2 cm dropped", "0 2 q dropped", "0 2 ET ok"}},
        {"f 0 0 m 1 0 0 RG 5 5 l S",
         {"0 1 f dropped", "0 1 m ok", "0 3 RG status 3", "0 3 l ok", "0 3 S ok"}},
        // No /F1 resource: "Tf" answers 3.
        {"/F1 12 Tf BT /F1 12 Tf ET",
         {"0 1 Tf dropped", "0 1 BT ok", "0 2 Tf status 3", "0 2 ET ok"}},
        {"EI BX 1 2 zz EX",
         {"0 1 EI dropped", "0 1 BX dropped", "0 1 zz dropped", "0 1 EX dropped"}},
        {"/OC /MC0 BDC 2 w EMC", {"0 1 BDC ok", "0 1 w ok", "0 1 EMC ok"}},
    };
    for (const auto& c : cases) {
        ContentInterpreter in(fullOperatorStateMap(), kStatePage, true);
        TraceLog trace;
        in.setStepObserver(&trace);
        ContentRunner runner;
        test::runText(in, runner, c.content);
        EXPECT_EQ(trace.lines, c.trace) << c.content;
    }
}

// A page marked as having no text starts with the table without "BT"; the
// loop puts the full map in place but keeps that table until the first
// change of state.
TEST(OperatorTablesTest, PageWithoutTextKeepsItsTableUntilTheFirstStateChange) {
    // In the first case "BT" is dropped, so the text operators after it are met at page level and
    // dropped too. In the second, "m" is the first state change, and once the page state returns
    // "BT" is handled.
    const struct {
        const char* content;
        std::vector<std::string> trace;
    } cases[] = {
        {"BT 1 0 0 1 0 0 Tm (a) Tj ET",
         {"0 1 BT dropped", "0 1 Tm dropped", "0 1 Tj dropped", "0 1 ET dropped"}},
        {"0 0 m 5 5 l S BT 1 0 0 1 0 0 Tm ET",
         {"0 1 m ok", "0 3 l ok", "0 3 S ok", "0 1 BT ok", "0 2 Tm ok", "0 2 ET ok"}},
    };
    for (const auto& c : cases) {
        ContentInterpreter in(reducedOperatorStateMap(), kStatePage, true);
        TraceLog trace;
        in.setStepObserver(&trace);
        ContentRunner runner;
        test::runText(in, runner, c.content);
        EXPECT_EQ(trace.lines, c.trace) << c.content;
        // Both runs end with the full map in place, even the first, which never changed state.
        EXPECT_EQ(in.stateMap(), &fullOperatorStateMap());
    }
}

// Filling the maps again changes nothing: an entry for a state is replaced.
TEST(OperatorTablesTest, FillingTheMapsAgainChangesNothing) {
    fillOperatorStateMaps();
    EXPECT_EQ(fullOperatorStateMap().count(), 4);
    EXPECT_EQ(reducedOperatorStateMap().count(), 3);
    EXPECT_EQ(fullOperatorStateMap().find(kStateText), &textOperatorTable());
    EXPECT_EQ(reducedOperatorStateMap().find(kStateText), nullptr);
    EXPECT_EQ(reducedOperatorStateMap().find(kStatePage), &reducedPageOperatorTable());
    EXPECT_EQ(fullOperatorStateMap().find(kStatePage), &pageOperatorTable());
    // A state number with no entry, 5, finds nothing.
    EXPECT_EQ(fullOperatorStateMap().find(5), nullptr);
}

}  // namespace
}  // namespace vistrel
