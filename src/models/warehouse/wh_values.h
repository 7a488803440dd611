#pragma once

#include "core/js/value.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QtGlobal>

#include <exception>
#include <optional>

namespace vamlor::models {

// The small readers and formatters every warehouse page shares, without
// widgets.

// The records of a reply's list under key: none (absent or null) gives an
// empty list, and so does a reply that is not an object. A value that is not
// a list, or an element that is not a record, throws (the loader that asked
// fails as on any other error): a reply of another shape is never half read.
QList<js::Record> _rows(const js::Value &reply, const QString &key = QStringLiteral("results"));

// jsStr of a reply field where an absent key reads as null, as the server's
// records leave keys out ("null", never "undefined").
QString whStr(const js::Value &value);

// "خطأ: " and the error's message (the server's, the queue's, or the text of
// any other error): the one failure text of the warehouse pages.
QString whErrorText(const std::exception_ptr &error);

// The unit price an order pays: effective_unit_price when it is not null,
// else net_unit_price; 0 when neither is there.
double whEffectivePrice(const js::Record &item);
// The label of one volume tier against the item's base price: "10+2" when
// the tier amounts to whole paid and free units, else its minimum quantity
// and unit.
QString whTierLabel(const js::Record &tier, double basePrice);
// Arabic number with at least two decimals / with its own decimals.
QString whMoney(const js::Value &value);
QString whNum(const js::Value &value);

// The card grid: columns of 320 units and more, 16 apart.
struct WhGridLayout
{
    int columns = 1;
    double cellWidth = 0;
};
WhGridLayout whGridLayout(double width);

// A colour written as hex text ("#1E88E5", "fff"), opaque; none when it
// does not read.
std::optional<quint32> _hex(const js::Value &value);

// The announcement band: its colour, text colour, text size and the left
// edge of the text at animation value t (band width B, text width W).
quint32 whMarqueeBandColor(const js::Record &announcement);
quint32 whMarqueeTextColor(const js::Record &announcement);
double whMarqueeFontSize(const js::Record &announcement);
double whMarqueeTextX(double bandWidth, double textWidth, double t);

// The carousel's height for its width, and the banner shown after index.
double whCarouselHeight(double width);
int whCarouselNext(int index, int bannerCount);
// A banner's link, only when it is an http or https address: a server
// cannot make the program open files or other programs.
std::optional<QUrl> whBannerLink(const js::Value &link);

// Where the offers strip scrolls for d steps ("›" is +1) from offset, kept
// within [0, maxOffset]; offsets count from the strip's start edge.
double whStripTarget(double offset, double maxOffset, int steps);

// Item card facts (what the card shows and allows).
enum class WhBadgeKind { cold, expiry, discount };
struct WhBadgeSpec
{
    QString text;
    WhBadgeKind kind = WhBadgeKind::cold;
    bool operator==(const WhBadgeSpec &) const = default;
};
struct WhCardFacts
{
    double available = 0; // NaN when the server's value is not a number
    bool low = false;
    bool addEnabled = false;
    QString spec;         // manufacturer, strength and form
    QList<WhBadgeSpec> badges;
    QList<js::Record> tiers;
};
WhCardFacts whCardFacts(const js::Record &item, bool inOffers);

// Drops answers overtaken by a newer request of the same source: each request
// takes a ticket, and only the newest ticket's answer is applied.
class WhLatest
{
public:
    quint64 take() { return ++last_; }
    bool isLatest(quint64 ticket) const { return ticket == last_; }

private:
    quint64 last_ = 0;
};

} // namespace vamlor::models
