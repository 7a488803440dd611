#pragma once

#include "core/js/value.h"
#include "core/platform/clock.h"

#include <QList>
#include <QString>

#include <exception>
#include <optional>

namespace vamlor::models::market {

// The market's small readers of server records: the seller's badges, the
// rating stars, the expiry warning, the product line and the feedback of a
// failed action. None keeps state; all accept missing, null or mistyped values.

// The toast or message that an action's outcome gives.
struct Feedback
{
    enum class Kind { Ok, Error };
    Kind kind = Kind::Error;
    QString text;
    bool isOk() const { return kind == Kind::Ok; }
};

// The five-star line of a seller: filled and empty stars and the count in
// brackets ("(3)"). None when the count is not truthy: a seller without
// ratings shows no stars.
struct Stars
{
    QString stars;
    QString count;
};
std::optional<Stars> marketStars(const js::Value &avg, const js::Value &count);

// The colour of a performance score out of 10.
enum class ScoreTone { Green, Orange, Red };
ScoreTone scoreTone(double score);

// One badge of a seller, in the order they are shown.
struct SellerBadge
{
    enum class Kind { Verified, Stars, Score };
    Kind kind = Kind::Verified;
    QString text;     // the pill's text; for Stars the stars
    QString extra;    // Stars: the count in brackets
    ScoreTone tone = ScoreTone::Green;
    QString tooltip;
};
QList<SellerBadge> sellerBadges(const js::Value &seller);

// Whole days from now until the listing's expiry instant, rounded down; none
// when the listing has no readable expiry date.
std::optional<qint64> daysToExpiry(const js::Value &listing, const platform::Clock &clock);
// The expiry pill's text: expired, or the days left while they are 90 or
// fewer; none otherwise.
std::optional<QString> marketExpiryWarn(const js::Value &listing, const platform::Clock &clock);

// "🏭 manufacturer · strength · form" of the truthy parts; an empty text when
// only a barcode is there (so that the barcode still shows); none when the
// product has neither.
std::optional<QString> productSpecLine(const js::Value &product);

// The report of a failed market write: a write queued in the outbox as an ok
// toast with its message, anything else as "خطأ: " and the message.
Feedback marketApiError(const std::exception_ptr &error);
// The side panes' report: always an error toast with the error's message, or
// the fallback when that is empty.
Feedback marketErrorOr(const std::exception_ptr &error, const QString &fallback);

// The toast of a market action without a pharmacy login; the page moves to
// kLoginRoute kLoginDelayMs later.
inline constexpr auto kLoginNeeded = "سجّل الدخول كصيدلية أولاً لإتمام هذا الإجراء — سيتم تحويلك لصفحة الدخول";
inline constexpr auto kLoginRoute = "/pharmacy/login";
inline constexpr int kLoginDelayMs = 1500;

// The pharmacy token, none when it is missing or empty.
std::optional<QString> ensurePharmacyToken();

// A link to a picture that the market loads: http or https only; anything
// else (a local file, another scheme, no text) gives none.
std::optional<QString> marketImageUrl(const js::Value &url);

} // namespace vamlor::models::market
