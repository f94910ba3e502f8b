// Mezzanine recognition, selection sets, pin table and block size of QMB63_metr.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "qmb63core/boards.h"

namespace {

std::unique_ptr<Qmb63Sett> withTypes(
    std::initializer_list<std::pair<const char*, int>> codeAndGroup) {
    auto s = std::make_unique<Qmb63Sett>();
    std::memset(s.get(), 0, sizeof *s);
    int t = 1;
    std::strcpy(s->types[0].name, "none");
    for (auto [code, group] : codeAndGroup) {
        std::strcpy(s->types[t].modelCode, code);
        std::snprintf(s->types[t].name, sizeof s->types[t].name, "T%d", t);
        s->types[t].groupSize = group;
        ++t;
    }
    s->typeCount = t;
    return s;
}

TEST(Qmb63Boards, BoardNameMatching) {
    // 1 "UV1", 2 "UV" (short code), 3 "" (empty code), 4 "IMA", 5 "UV1" again, 6 "RKO100" (long)
    auto s = withTypes({{"UV1", 1}, {"UV", 1}, {"", 1}, {"IMA", 1}, {"UV1", 1}, {"RKO100", 1}});
    struct Case {
        const char* name;
        int type;
    } cases[] = {
        {"UV10-A", 5},                // types 1, 2 and 5 match: the last one wins
        {"UV2", 2},                   // only the short code
        {"IMA20", 4},  {"RKO", 6},    // a long code: three characters compared
        {"RKX100", 0}, {"XQZ-9", 0},  // unknown board
        {"", 6},                      // an empty name matches every type with a code
        {"U", 5},                     // the compare stops at the end of the name
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchBoardType(c.name, *s), c.type) << '"' << c.name << '"';
    s->typeCount = 5;  // types past the count take no part
    EXPECT_EQ(MatchBoardType("UV10-A", *s), 2);
    auto onlyEmpty = withTypes({{"", 1}});
    EXPECT_EQ(MatchBoardType("ANY", *onlyEmpty), 0);  // an empty code matches nothing
}

TEST(Qmb63Boards, SelectionSetsByTypeAndGroupSize) {
    auto s = withTypes({{"UV1", 2}, {"IMA", 1}, {"ROH", 3}});
    const int types[QMB63_MZN] = {1, 1, 2, 0, 3, 3, 1, 0};
    auto sets = GenerateSelectionSets(types, *s);
    ASSERT_EQ(sets.size(), 4u);
    EXPECT_STREQ(sets[0].mask, "12......");  // a full group of two
    EXPECT_STREQ(sets[1].mask, "......7.");  // the rest of type 1
    EXPECT_STREQ(sets[2].mask, "..3.....");
    EXPECT_STREQ(sets[3].mask, "....56..");  // a group of three not filled
    EXPECT_EQ(sets[3].count, 2);
    EXPECT_EQ(sets[0].member[1], 1);
    EXPECT_EQ(sets[0].member[2], 0);
    EXPECT_EQ(SelectionItemText(sets[2], *s), "..3..... T2");

    const int none[QMB63_MZN] = {0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_TRUE(GenerateSelectionSets(none, *s).empty());  // unrecognised positions form no set
}

TEST(Qmb63Boards, PinTableOfAPosition) {
    struct Case {
        int position, kind;
        int row, column;
        const char* text;
    } cases[] = {
        {0, 1, 2, 1, "37"},   {0, 1, 2, 2, "+U1"},  {0, 1, 2, 4, "-U1"},
        {0, 1, 2, 5, "19"},   {0, 1, 3, 2, "+U2"},  {0, 1, 3, 5, "18"},
        {5, 5, 4, 8, "-I11"}, {5, 5, 5, 8, "+U11"}, {5, 5, 5, 10, "-U11"},
        {5, 5, 5, 11, "8"},  // resistance
        {3, 4, 8, 2, "+I7"},  {3, 4, 9, 4, "-I8"},  {7, 0, 8, 8, " "},
        {7, 0, 9, 11, "4"},  // no board: blank names, pin numbers stay
        {2, 9, 6, 2, " "},   // an unknown kind is treated as none
    };
    for (const Case& c : cases) {
        auto cells = PinCells(c.position, c.kind, "name");
        bool found = false;
        for (const PinCell& cell : cells)
            if (cell.row == c.row && cell.column == c.column) {
                EXPECT_EQ(cell.text, c.text) << c.position << " " << c.row << "/" << c.column;
                found = true;
            }
        EXPECT_TRUE(found) << c.position << " " << c.row << "/" << c.column;
    }
    auto cells = PinCells(6, 6, "R 100 kOhm");
    EXPECT_EQ(cells.back().row, 7);
    EXPECT_EQ(cells.back().column, 9);
    EXPECT_EQ(cells.back().text, "R 100 kOhm");
}

TEST(Qmb63Boards, UnitLabelsAndBlockSize) {
    EXPECT_STREQ(UnitLabel(6), "KOhm");
    EXPECT_STREQ(UnitLabel(2), "mV ");
    EXPECT_STREQ(UnitLabel(-1), "   ");
    struct Case {
        int divider, frames;
    } cases[] = {{0, 1000}, {1, 500}, {2, 334}, {255, 4}, {256, 4}, {-7, 4}};
    for (const Case& c : cases) EXPECT_EQ(FramesPerBlock(c.divider), c.frames) << c.divider;
}

}  // namespace
