/*
 * Pins down when sharesData reports two records as one piece of shared data. Each case builds a
 * stored record and the copy handed back from it, and the single test body asks sharesData in both
 * orders and compares with the expected answer. Copies that were only carried around must count as
 * shared; a copy that was written to must not, even when its content ends up equal. Empty records
 * are expected to count as not shared, whatever their origin.
 */
#include "core/js/value.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>

// The store tells an unchanged record from a changed one by sharesData: a
// wrong "shared" loses a change, a wrong "not shared" only costs time. These
// cases pin down what Qt's copy on write does with records carried through
// lists and values, the way callers hand them back.

namespace {

using namespace vamlor::js;
using namespace Qt::StringLiterals;

// Builds the record anew on each call, so two calls give equal records with data of their own. The
// equal_but_built_apart case relies on that, and the nested items list gives nested_line_changed
// something to alter.
Record sale()
{
    Record line;
    line.insert(u"stockId"_s, u"st1"_s);
    line.insert(u"qty"_s, 2);
    List items;
    items.append(line);
    Record r;
    r.insert(u"id"_s, u"s1"_s);
    r.insert(u"total"_s, 12.5);
    r.insert(u"items"_s, items);
    return r;
}

struct SharesCase
{
    const char *name;
    // Builds the stored record and the copy a caller hands back.
    std::pair<Record, Record> (*make)();
    // False does not mean that the records differ: changed_and_put_back and equal_but_built_apart
    // hold equal content.
    bool shared;
};
void PrintTo(const SharesCase &c, std::ostream *os) { *os << c.name; }

class SharesData : public ::testing::TestWithParam<SharesCase>
{};

TEST_P(SharesData, MeansUnchangedCopy)
{
    const auto [stored, handed] = GetParam().make();
    // Asked in both orders because the answer must not depend on which side is the stored record.
    EXPECT_EQ(sharesData(stored, handed), GetParam().shared);
    EXPECT_EQ(sharesData(handed, stored), GetParam().shared);
    // Shared data is always equal data.
    if (GetParam().shared) {
        // Equality is checked for shared pairs only, as an unshared pair may be equal or not.
        EXPECT_EQ(stored, handed);
    }
}

// The case names become part of the test names, so they must be unique and keep to letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Records, SharesData,
    ::testing::Values(
        SharesCase{"plain_copy",
                   [] {
                       const Record r = sale();
                       return std::pair{r, r};
                   },
                   true},
        SharesCase{"through_a_value",
                   [] {
                       const Record r = sale();
                       return std::pair{r, Value(r).toMap()};
                   },
                   true},
        SharesCase{"through_a_list",
                   [] {
                       const Record r = sale();
                       List l;
                       l.append(r);
                       return std::pair{r, l.at(0).toMap()};
                   },
                   true},
        SharesCase{"through_a_list_iterator",
                   [] {
                       const Record r = sale();
                       List l;
                       l.append(u"first"_s);
                       l.append(r);
                       return std::pair{r, (l.cbegin() + 1)->toMap()};
                   },
                   true},
        SharesCase{"list_copied_and_changed_elsewhere",
                   [] {
                       const Record r = sale();
                       List l;
                       l.append(r);
                       List copy = l;
                       // After the prepend the record under test sits at index 1, and index 0
                       // holds an unrelated sale().
                       copy.prepend(sale()); // the list gets data of its own, the record does not
                       copy[1] = copy.at(1); // put back as it was
                       return std::pair{r, copy.at(1).toMap()};
                   },
                   true},
        SharesCase{"field_changed",
                   [] {
                       const Record r = sale();
                       Record c = r;
                       // c shares its data with r up to this insert, which gives c its own copy
                       // and leaves r with 12.5.
                       c.insert(u"total"_s, 13);
                       return std::pair{r, c};
                   },
                   false},
        SharesCase{"changed_and_put_back",
                   [] {
                       const Record r = sale();
                       Record c = r;
                       c.insert(u"total"_s, 13);
                       // The first insert already separated the data, so restoring 12.5 makes the
                       // content equal again but does not join it back to r.
                       c.insert(u"total"_s, 12.5);
                       return std::pair{r, c};
                   },
                   false},
        SharesCase{"nested_line_changed",
                   [] {
                       const Record r = sale();
                       List items = r.value("items"_L1).toArray();
                       Record line = items.at(0).toMap();
                       // Each level is a copy, so the new qty reaches c only by putting the line
                       // back into items and items back into c; r keeps its qty of 2.
                       line.insert(u"qty"_s, 3);
                       items[0] = line;
                       Record c = r;
                       c.insert(u"items"_s, items);
                       return std::pair{r, c};
                   },
                   false},
        SharesCase{"changed_inside_a_list",
                   [] {
                       const Record r = sale();
                       List l;
                       l.append(r);
                       Record c = l.at(0).toMap();
                       // c is a copy of the list's element, so the list still holds the full
                       // record until the assignment below.
                       c.remove(u"total"_s);
                       l[0] = c;
                       return std::pair{r, l.at(0).toMap()};
                   },
                   false},
        SharesCase{"equal_but_built_apart", [] { return std::pair{sale(), sale()}; }, false},
        SharesCase{"two_empty_maps", [] { return std::pair{Record(), Record()}; }, false},
        SharesCase{"empty_copy",
                   [] {
                       // Even a direct copy of an empty record is expected to be not shared, which
                       // costs a comparison but loses no change.
                       const Record r;
                       return std::pair{r, r};
                   },
                   false},
        SharesCase{"emptied_maps",
                   [] {
                       Record a = sale();
                       Record b = a;
                       a = Record();
                       // The three removals take out all the keys sale() sets, so b is emptied
                       // step by step while a is a new empty record.
                       b.remove(u"id"_s);
                       b.remove(u"total"_s);
                       b.remove(u"items"_s);
                       return std::pair{a, b};
                   },
                   false}),
    [](const auto &i) { return std::string(i.param.name); });

} // namespace
