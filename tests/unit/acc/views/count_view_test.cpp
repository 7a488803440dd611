/*
 * Checks the stock count views: a count's status with its draft fallback and its approval, and a
 * count line's match against a scanned barcode and its loose or pack unit.
 */
#include "acc/views/count_view.h"

#include "one_field_record.h"

#include <gtest/gtest.h>

namespace vamlor::acc {
namespace {

using namespace Qt::StringLiterals;

using test::one;

struct StatusCase
{
    const char *name;
    js::Value stored;
    js::Value status;
    bool approved;
};

TEST(CountView, AStatusLeftOutReadsAsADraft)
{
    // Absent, null and empty text all fall back to "draft", but an unknown status such as
    // "archived" is passed on unchanged. Approval needs the text "approved".
    const StatusCase cases[] = {
        {"absent", js::jsUndefined(), js::Value(u"draft"_s), false},
        {"null", js::Value(nullptr), js::Value(u"draft"_s), false},
        {"empty", js::Value(u""_s), js::Value(u"draft"_s), false},
        {"approved", js::Value(u"approved"_s), js::Value(u"approved"_s), true},
        {"other", js::Value(u"archived"_s), js::Value(u"archived"_s), false},
    };
    for (const StatusCase &c : cases) {
        SCOPED_TRACE(c.name);
        const CountView count(one(CountView::kStatus, c.stored));
        EXPECT_EQ(count.status(), c.status);
        EXPECT_EQ(count.isApproved(), c.approved);
    }
}

// A line matches the barcode it was scanned under exactly: a barcode an
// older version stored as a number is another line.
TEST(CountLineView, ScannedAsComparesTheStoredText)
{
    EXPECT_TRUE(CountLineView(one(CountLineView::kBarcode, u"622"_s)).scannedAs(u"622"_s));
    EXPECT_FALSE(CountLineView(one(CountLineView::kBarcode, 622)).scannedAs(u"622"_s));
    // A line without a barcode must not match an empty scan, or a blank input would pick the first
    // line that lacks one.
    EXPECT_FALSE(CountLineView(js::Record()).scannedAs(QString()));
    EXPECT_TRUE(CountLineView(one(CountLineView::kUnit, u"loose"_s)).isLoose());
    EXPECT_FALSE(CountLineView(one(CountLineView::kUnit, u"pack"_s)).isLoose());
}

} // namespace
} // namespace vamlor::acc
