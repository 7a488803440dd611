/*
 * Checks the conversion rules of the readers in the RecordView base, and the id and stopped status
 * of UserView. FieldView stores one value under a fixed key and passes each call to the matching
 * base reader, so a table row can state what the same value means as text, number, leading number,
 * money and flag.
 */
#include "acc/views/record_view.h"
#include "acc/views/user_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vamlor::acc {
namespace {

using namespace Qt::StringLiterals;

// Opens the base's readers to the test, over one field "f".
class FieldView : public RecordView
{
public:
    explicit FieldView(const js::Value &v) : RecordView(recordOf(v)) {}
    // The wrappers carry the base readers' names and so hide them, which is why each call is
    // qualified with RecordView.
    QString text() const { return RecordView::text("f"_L1); }
    double number() const { return RecordView::number("f"_L1); }
    double leadingNumber() const { return RecordView::leadingNumber("f"_L1); }
    double money() const { return RecordView::money("f"_L1); }
    bool flag() const { return RecordView::flag("f"_L1); }
    QStringList texts() const { return RecordView::texts("f"_L1); }

private:
    // Static, because it runs while the base is being constructed. Undefined leaves the key out,
    // so the readers meet a missing field.
    static js::Record recordOf(const js::Value &v)
    {
        js::Record r;
        if (!v.isUndefined())
            r.insert("f"_L1, v);
        return r;
    }
};

struct Case
{
    const char *name;
    js::Value value;
    QString text;
    double number;
    double leading;
    double money;
    bool flag;
};

TEST(RecordView, EachReaderReadsAbsentNullAndTypedValuesLeniently)
{
    const double inf = std::numeric_limits<double>::infinity();
    // The columns differ where conversion is partial. "12abc" is 0 as a number but 12 as a leading
    // number, and "1e400" is infinite in both, while money turns it into 0. The double nearest to
    // 2.675 lies just below it, yet money must still give 2.68. Flag follows truthiness, so the
    // unreadable "12abc" is true.
    const Case cases[] = {
        {"absent", js::jsUndefined(), u""_s, 0, 0, 0, false},
        {"null", js::Value(nullptr), u""_s, 0, 0, 0, false},
        {"integer id", js::Value(5), u"5"_s, 5, 5, 5, true},
        {"zero", js::Value(0), u"0"_s, 0, 0, 0, false},
        {"half cent", js::Value(2.675), u"2.675"_s, 2.675, 2.675, 2.68, true},
        {"numeric text", js::Value(u" 12.5 "_s), u" 12.5 "_s, 12.5, 12.5, 12.5, true},
        {"text with a unit", js::Value(u"12abc"_s), u"12abc"_s, 0, 12, 0, true},
        {"empty text", js::Value(u""_s), u""_s, 0, 0, 0, false},
        {"huge text", js::Value(u"1e400"_s), u"1e400"_s, inf, inf, 0, true},
        {"false", js::Value(false), u"false"_s, 0, 0, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const FieldView v(c.value);
        EXPECT_EQ(v.text(), c.text);
        EXPECT_EQ(v.number(), c.number);
        EXPECT_EQ(v.leadingNumber(), c.leading);
        EXPECT_EQ(v.money(), c.money);
        EXPECT_EQ(v.flag(), c.flag);
    }
}

TEST(RecordView, ListsReadOnlyFromLists)
{
    EXPECT_EQ(FieldView(js::Value(js::List{1, u"a"_s})).texts(), (QStringList{u"1"_s, u"a"_s}));
    // A text with a comma is not split into a list.
    EXPECT_TRUE(FieldView(js::Value(u"a,b"_s)).texts().isEmpty());
    EXPECT_TRUE(FieldView(js::jsUndefined()).texts().isEmpty());
}

TEST(UserView, StoppedOnlyByTheStoppedStatus)
{
    js::Record r;
    r.insert(UserView::kId, 7);
    EXPECT_EQ(UserView(r).id(), u"7"_s);
    // A user without a status is not stopped, so records that lack the field stay active.
    EXPECT_FALSE(UserView(r).isStopped());
    r.insert(UserView::kStatus, UserView::stoppedStatus());
    EXPECT_TRUE(UserView(r).isStopped());
}

} // namespace
} // namespace vamlor::acc
