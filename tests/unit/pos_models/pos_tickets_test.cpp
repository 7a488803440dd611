/*
 * Exercises the sales tickets held by PosController: loading them from local preferences, saving
 * them back, numbering, closing and switching, and the customer list it keeps in memory. A load
 * test stores raw JSON under the pharmacy's tickets key before it asks for the controller, because
 * the controller must find the text when it starts. The reopen test goes the other way, changing
 * tickets through the controller and then reading them from a second one. The remaining tests act
 * on live tickets, where indices shift as tickets close.
 */
#include "pos_fixture.h"

#include "acc/acc_notifiers.h"
#include "core/js/json.h"
#include "support/signal_count.h"


namespace vamlor::test::pos {
namespace {

using namespace Qt::StringLiterals;

// One saved text and the state expected after loading it. The last four fields describe the
// controller after repair, so they can differ from what the text says.
struct TicketLoadCase
{
    const char *name;
    std::optional<const char *> saved; // none: nothing stored
    int tickets;
    int active;
    QString firstLabel;
    int firstCart;
};

class PosTicketLoad : public PosModelTest, public ::testing::WithParamInterface<TicketLoadCase>
{
};

// Each case checks the loaded state twice, once in the controller and once in the stored text, so
// a repair made only in memory would fail.
TEST_P(PosTicketLoad, AllOrNothingWithTheActiveIndexClamped)
{
    const TicketLoadCase &c = GetParam();
    // With no saved value the key is left unwritten, which tests a first start rather than an
    // empty text.
    if (c.saved)
        settle(settings::LocalPrefs::instance().write(PosController::posTicketsKey(kPosPid),
                                                      QString::fromUtf8(*c.saved)));
    PosController &p = pos();
    // A stop here also guards the at(0) reads below. Even a rejected text leaves one ticket, so
    // the list is not expected to be empty.
    ASSERT_EQ(p.tickets().size(), c.tickets);
    EXPECT_EQ(p.activeTicket(), c.active);
    EXPECT_EQ(js::jsStr(p.tickets().at(0).value("label"_L1)), c.firstLabel);
    EXPECT_EQ(p.tickets().at(0).value("cart"_L1).toArray().size(), c.firstCart);
    // The normalised form is written back at once: a damaged value is gone.
    const auto stored = settings::LocalPrefs::instance().readNow(PosController::posTicketsKey(kPosPid));
    ASSERT_TRUE(stored);
    const js::JsonParseResult back = js::parseJson(stored->toUtf8());
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back.value.toMap().value("tickets"_L1).toArray().size(), c.tickets);
    EXPECT_EQ(back.value.toMap().value("activeTicket"_L1).toInteger(), c.active);
}

// The argument is pasted in as raw JSON, so the caller picks its type: "7" gives a number, "\"1\""
// gives a string. It must be a string literal, since the pieces are joined by literal
// concatenation.
#define POS_TWO_TICKETS(active) \
    R"({"tickets":[{"label":"بيع نقدي 1","cart":[]},{"label":"بيع نقدي 2","cart":[]}],"activeTicket":)" active "}"

// One bad ticket or cart line discards the whole list: cartIsText starts with a valid ticket 4,
// yet a fresh ticket 1 is expected. A null cart counts as empty, so its label 4 stays. With two
// tickets, active 7 becomes 1, -3 becomes 0, the text "1" is read as 1, and 1.9 is cut to 1.
INSTANTIATE_TEST_SUITE_P(
    Saved, PosTicketLoad,
    ::testing::Values(
        TicketLoadCase{"nothing", std::nullopt, 1, 0, u"بيع نقدي 1"_s, 0},
        TicketLoadCase{"notJson", "{tickets:", 1, 0, u"بيع نقدي 1"_s, 0},
        TicketLoadCase{"notAnObject", "[1,2]", 1, 0, u"بيع نقدي 1"_s, 0},
        TicketLoadCase{"emptyList", R"({"tickets":[],"activeTicket":0})", 1, 0, u"بيع نقدي 1"_s, 0},
        TicketLoadCase{"cartIsText",
                       R"({"tickets":[{"label":"بيع نقدي 4","cart":[]},{"label":"بيع نقدي 5","cart":"x"}]})", 1,
                       0, u"بيع نقدي 1"_s, 0},
        TicketLoadCase{"lineNotMap", R"({"tickets":[{"label":"بيع نقدي 4","cart":[3]}]})", 1, 0,
                       u"بيع نقدي 1"_s, 0},
        TicketLoadCase{"ticketNotMap", R"({"tickets":[{"label":"بيع نقدي 4"},"x"]})", 1, 0, u"بيع نقدي 1"_s, 0},
        TicketLoadCase{"nullCart", R"({"tickets":[{"label":"بيع نقدي 4","cart":null}],"activeTicket":0})", 1, 0,
                       u"بيع نقدي 4"_s, 0},
        TicketLoadCase{"activePastEnd", POS_TWO_TICKETS("7"), 2, 1, u"بيع نقدي 1"_s, 0},
        TicketLoadCase{"activeNegative", POS_TWO_TICKETS("-3"), 2, 0, u"بيع نقدي 1"_s, 0},
        TicketLoadCase{"activeLetters", POS_TWO_TICKETS("\"abc\""), 2, 0, u"بيع نقدي 1"_s, 0},
        TicketLoadCase{"activeText", POS_TWO_TICKETS("\"1\""), 2, 1, u"بيع نقدي 1"_s, 0},
        TicketLoadCase{"activeFraction", POS_TWO_TICKETS("1.9"), 2, 1, u"بيع نقدي 1"_s, 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(PosModelTest, TicketsAndTheirCartsSurviveAReopen)
{
    addItem(u"s1"_s, u"باراسيتامول"_s, 10, 100);
    PosController &p = pos();
    p.addToCart(Value(u"s1"_s), u"pack"_s);
    p.setTicketText(u"notes"_s, u"ملاحظة"_s);
    // The new ticket becomes the active one, so the payment method set next belongs to it and the
    // note stays with the first.
    p.createTicket();
    p.setTicketField(u"payMethod"_s, u"card"_s);
    reopen();
    PosController &again = pos();
    ASSERT_EQ(again.tickets().size(), 2);
    EXPECT_EQ(again.activeTicket(), 1);
    EXPECT_EQ(again.ticketText(u"payMethod"_s), u"card"_s);
    const Record first = again.tickets().at(0);
    EXPECT_EQ(js::jsStr(first.value("notes"_L1)), u"ملاحظة"_s);
    ASSERT_EQ(first.value("cart"_L1).toArray().size(), 1);
    // The first five keys keep their order in the saved form.
    QStringList keys;
    for (auto it = first.cbegin(); it != first.cend(); ++it)
        keys << it.key().toString();
    EXPECT_EQ(keys.mid(0, 5), (QStringList{u"label"_s, u"cart"_s, u"customerId"_s, u"notes"_s, u"payMethod"_s}));
}

// Numbers come from the labels in use, not from a running count: with 1 and 3 open, the next
// ticket is 2, added at the end.
TEST_F(PosModelTest, NewTicketsTakeTheSmallestUnusedNumberAndClosingKeepsTheRightTicketActive)
{
    PosController &p = pos();
    EXPECT_EQ(p.createTicket(), u"بيع نقدي 2"_s);
    EXPECT_EQ(p.createTicket(), u"بيع نقدي 3"_s);
    // Index 5 does not exist among the three tickets, which is answered with "none" rather than a
    // refusal or a question.
    EXPECT_EQ(p.closeTicketCheck(5), u"none"_s);
    p.closeTicket(1);
    EXPECT_EQ(p.createTicket(), u"بيع نقدي 2"_s);
    EXPECT_EQ(js::jsStr(p.tickets().last().value("label"_L1)), u"بيع نقدي 2"_s);

    // Tickets 1, 3, 2 with the last active: closing the first keeps it active.
    ASSERT_EQ(p.activeTicket(), 2);
    // Removing index 0 shifts the others down, so the active index must drop from 2 to 1 to stay
    // on the same ticket.
    p.closeTicket(0);
    EXPECT_EQ(p.activeTicket(), 1);
    EXPECT_EQ(js::jsStr(p.ticket().value("label"_L1)), u"بيع نقدي 2"_s);
    // Closing the active last ticket activates the one before it.
    p.closeTicket(1);
    EXPECT_EQ(p.activeTicket(), 0);
    // The sole remaining ticket cannot be closed, and index 1 no longer exists, hence two
    // different answers.
    EXPECT_EQ(p.closeTicketCheck(0), u"last"_s);
    EXPECT_EQ(p.closeTicketCheck(1), u"none"_s);
}

TEST_F(PosModelTest, ATicketWithLinesAsksBeforeClosingAndSwitchingToTheActiveOneSaysNothing)
{
    addItem(u"s1"_s, u"باراسيتامول"_s, 10, 100);
    PosController &p = pos();
    p.addToCart(Value(u"s1"_s), u"pack"_s);
    p.createTicket();
    // The answer depends on the ticket asked about, not the active one: ticket 0 holds a line,
    // ticket 1 is empty and active.
    EXPECT_EQ(p.closeTicketCheck(0), u"confirm"_s);
    EXPECT_EQ(p.closeTicketCheck(1), u"ok"_s);
    // Created after the setup so that signals from adding and creating are not counted.
    const Count spy(&p, &PosController::changed);
    p.switchTicket(1);
    EXPECT_EQ(spy.size(), 0);
    p.switchTicket(0);
    EXPECT_GE(spy.size(), 1);
    EXPECT_EQ(p.selectedLine(), 0);
}

// The customer select's list is read once and kept while the books change
// elsewhere (a sale, the stock); a change that names the customers, or a
// write of the books that told nothing, has it read again.
TEST_F(PosModelTest, CustomersAreKeptWhileOnlyOtherBooksChange)
{
    addCustomer(QStringLiteral("c1"), QStringLiteral("سعاد"));
    PosController &p = pos();
    ASSERT_EQ(p.customers().size(), 1);
    // Comparing this count before and after tells a list served from memory from one read again,
    // which the list's size alone could not show.
    const quint64 read = p.customersRead();
    const auto tell = [](const QString &key) {
        acc::BooksChange change;
        change.collections.insert(key, {});
        acc::AccNotifiers::instance().tellBooksChanged(change);
    };

    addItem(QStringLiteral("s1"), QStringLiteral("بنادول"), 5, 10);
    tell(acc::AccountingDB::kStock());
    EXPECT_EQ(p.customers().size(), 1);
    EXPECT_EQ(p.customersRead(), read) << "a change of the stock leaves the customers as read";

    addCustomer(QStringLiteral("c2"), QStringLiteral("منى"));
    tell(acc::AccountingDB::kCustomers());
    EXPECT_EQ(p.customers().size(), 2);
    EXPECT_GT(p.customersRead(), read);

    addCustomer(QStringLiteral("c3"), QStringLiteral("هالة"));
    EXPECT_EQ(p.customers().size(), 3) << "a write without a notice is read too";
}

} // namespace
} // namespace vamlor::test::pos
