// The request each catalogue and services wrapper sends: method, path, query,
// body and session headers, byte for byte as the server receives them; and
// the outbox entries that writes leave when the server cannot be reached.

#include "core/api/materials_api.h"
#include "core/db/local_db.h"
#include "core/sync/outbox.h"
#include "endpoint_fixture.h"

using namespace vamlor;
using namespace vamlor::test;
using api::MaterialsApi;

namespace {

using Call = QCoro::Task<js::Record> (*)(MaterialsApi &);

// Pairs one wrapper call with the request it must produce.
struct ShapeCase
{
    const char *name;
    // A plain function pointer, so a lambda in the tables cannot capture anything and has to build
    // its arguments in its own body.
    Call call;
    const char *method;
    const char *path;  // percent-encoded
    const char *query; // percent-encoded; "" for no query at all
    // Compared as bytes, so key order and number format count as well as the values.
    const char *body;  // compact JSON; nullptr for no body
    // States only whether the session header is expected. The lambda itself has to pass kToken, so
    // the two must be kept in step.
    bool token;
};

// One fixture for the four tables below; a table only adds rows, and the single test body does the
// checking.
class MaterialsApiShape : public ApiTestBase, public ::testing::WithParamInterface<ShapeCase>
{
protected:
    // Created anew for each row, because gtest builds a fresh fixture per test.
    MaterialsApi api_;
};

// Makes the call, then compares the one recorded request field by field. The test sets up no reply
// itself and relies on the fixture's default answer being a success.
TEST_P(MaterialsApiShape, SendsExactlyThisRequest)
{
    const ShapeCase &c = GetParam();
    // settle() runs the task to its end and hands back its outcome, so the request has been
    // recorded by the time it is inspected.
    const auto got = settle(c.call(api_));
    ASSERT_TRUE(got.ok());
    // Fatal because at(0) follows; it also catches a wrapper that sends more than one request.
    ASSERT_EQ(http_.requests().size(), 1);
    const SentRequest sent = sentRequest(http_.requests().at(0));
    EXPECT_EQ(sent.method, QByteArray(c.method));
    EXPECT_EQ(sent.path, QString::fromUtf8(c.path));
    EXPECT_EQ(sent.query, QString::fromUtf8(c.query));
    // The query text is empty both for a URL without a query and for one that ends in a bare "?",
    // so the flag is compared too. An expected "q=" has length 2 and therefore demands a query.
    EXPECT_EQ(sent.hasQuery, qstrlen(c.query) > 0);
    // QByteArray treats null and empty as equal, so a nullptr row proves that no bytes were sent,
    // and nothing finer.
    EXPECT_EQ(sent.body, c.body ? QByteArray(c.body) : QByteArray());
    // Without a token the header text must be empty, so a public call that starts to send the
    // session token fails here.
    EXPECT_EQ(sent.authorization, c.token ? QByteArray("Bearer tok-1") : QByteArray());
}

// Keeps the tables short. Decoding as UTF-8 matters for the Arabic city name further down.
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// Shared by the rows for listing calls that clean their filters. What is left is
// from=2025-01-01&page=0&paid=false, in the order of the record.
js::Record filters()
{
    // Null and the empty text are dropped; 0 and false are real filters.
    return record(R"({"status":"","from":"2025-01-01","page":0,"paid":false,"to":null})");
}

// Catalogue reads go out without a token; the writes and the list of the caller's own material
// requests carry one. Empty input is not handled alike everywhere: getTree() with no type sends no
// query at all, while searchAtc() with no text still sends "q=". A substance name that is not
// given is left out.
INSTANTIATE_TEST_SUITE_P(
    Catalogue, MaterialsApiShape,
    ::testing::Values(
        ShapeCase{"search_all_options",
                  [](MaterialsApi &a) {
                      // The options are category, ATC code and page. They follow q in the query,
                      // but per_page comes between the ATC code and the page. The blank in the
                      // search text is sent as "+".
                      return a.searchMaterials(s("panadol extra"), 20, {s("7"), s("N02BE01"), 2});
                  },
                  "GET", "/materials", "q=panadol+extra&category_id=7&atc_code=N02BE01&per_page=20&page=2",
                  nullptr, false},
        ShapeCase{"search_empty_text_no_page_size", [](MaterialsApi &a) { return a.searchMaterials({}, 0); },
                  "GET", "/materials", "", nullptr, false},
        ShapeCase{"search_page_given_as_zero",
                  [](MaterialsApi &a) {
                      // A size of -1 leaves per_page out, as 0 does in the row above. The page
                      // differs: not given, it is dropped, but an explicit 0 is sent as page=0.
                      return a.searchMaterials(s("x"), -1, {{}, {}, 0});
                  },
                  "GET", "/materials", "q=x&page=0", nullptr, false},
        ShapeCase{"get_material_numeric_id", [](MaterialsApi &a) { return a.getMaterial(s("123")); }, "GET",
                  "/materials/123", "", nullptr, false},
        ShapeCase{"alternatives", [](MaterialsApi &a) { return a.getAlternatives(s("m-9")); }, "GET",
                  "/materials/m-9/alternatives", "", nullptr, false},
        ShapeCase{"catalog_sync_ids_joined",
                  [](MaterialsApi &a) {
                      // The ids travel as one comma-joined parameter, not as repeated ones, and
                      // the commas are encoded: 1, 22 and 333 become ids=1%2C22%2C333.
                      return a.catalogSync({s("1"), s("22"), s("333")});
                  },
                  "GET", "/materials/catalog-sync", "ids=1%2C22%2C333", nullptr, false},
        ShapeCase{"create_material_body_as_given",
                  [](MaterialsApi &a) {
                      // The record is the whole body: name stays ahead of form, and nothing is
                      // added to it.
                      return a.createMaterial(record(R"({"name":"Panadol","form":"tab"})"), kToken);
                  },
                  "POST", "/materials", "", R"({"name":"Panadol","form":"tab"})", true},
        ShapeCase{"report_material_issue",
                  [](MaterialsApi &a) { return a.reportMaterialIssue(s("41"), s("wrong price"), kToken); },
                  "POST", "/materials/41/report-issue", "", R"({"note":"wrong price"})", true},
        ShapeCase{"my_material_requests", [](MaterialsApi &a) { return a.myMaterialRequests(kToken); }, "GET",
                  "/material-requests/mine", "", nullptr, true},
        ShapeCase{"submit_material_request",
                  [](MaterialsApi &a) { return a.submitMaterialRequest(record(R"({"name":"X"})"), kToken); },
                  "POST", "/material-requests", "", R"({"name":"X"})", true},
        ShapeCase{"tree_of_a_type", [](MaterialsApi &a) { return a.getTree(s("drug")); }, "GET",
                  "/categories", "type=drug", nullptr, false},
        ShapeCase{"tree_without_type_sends_no_query", [](MaterialsApi &a) { return a.getTree({}); }, "GET",
                  "/categories", "", nullptr, false},
        ShapeCase{
            "create_category",
            [](MaterialsApi &a) { return a.createCategory(record(R"({"name":"C","parent_id":3})"), kToken); },
            "POST", "/categories", "", R"({"name":"C","parent_id":3})", true},
        ShapeCase{"search_atc_sends_even_an_empty_q", [](MaterialsApi &a) { return a.searchAtc({}); }, "GET",
                  "/atc-substances", "q=", nullptr, false},
        ShapeCase{"atc_children", [](MaterialsApi &a) { return a.getAtcSubstanceChildren(s("N02BE")); },
                  "GET", "/atc-substances", "level4=N02BE", nullptr, false},
        ShapeCase{"substance_info_with_name",
                  [](MaterialsApi &a) { return a.getSubstanceInfo(s("N02BE01"), s("paracetamol")); }, "GET",
                  "/atc-substances/N02BE01/info", "name=paracetamol", nullptr, false},
        ShapeCase{"substance_info_without_name",
                  [](MaterialsApi &a) { return a.getSubstanceInfo(s("N02BE01")); }, "GET",
                  "/atc-substances/N02BE01/info", "", nullptr, false}),
    vamlor::test::CaseName());

// An optional text left empty is sent as null in a body but left out of a query: compare the
// report, checkout, status, pay and review rows with the browse and orders rows. In the orders
// row, role goes ahead of the cleaned filters. The wanted and group-buy lists ask for status=open
// without being given one and send no token. Accepting a bid is a POST without a body, both ids
// being in the path.
INSTANTIATE_TEST_SUITE_P(
    Market, MaterialsApiShape,
    ::testing::Values(
        ShapeCase{"browse_with_every_filter",
                  [](MaterialsApi &a) {
                      // The filters are text, category, lowest and highest price. exclude_mine=1
                      // has no argument of its own: the next row passes no filters and a page size
                      // of 0, and it is the one parameter left.
                      return a.browseMarket(30, kToken, {s("amox"), s("4"), s("100"), s("900")});
                  },
                  "GET", "/market/listings",
                  "q=amox&category_id=4&min_price=100&max_price=900&exclude_mine=1&per_page=30", nullptr,
                  true},
        ShapeCase{"browse_without_filters_sends_only_exclude_mine",
                  [](MaterialsApi &a) { return a.browseMarket(0, kToken); }, "GET", "/market/listings",
                  "exclude_mine=1", nullptr, true},
        ShapeCase{"my_listings_cleaned",
                  [](MaterialsApi &a) { return a.myMarketListings(filters(), kToken); }, "GET",
                  "/market/listings-mine", "from=2025-01-01&page=0&paid=false", nullptr, true},
        ShapeCase{"create_listing",
                  [](MaterialsApi &a) { return a.createMarketListing(record(R"({"qty":2})"), kToken); },
                  "POST", "/market/listings", "", R"({"qty":2})", true},
        ShapeCase{"update_listing",
                  [](MaterialsApi &a) {
                      // The id goes into the path alone. The body holds just the given record, so
                      // a field that is not being changed is not mentioned to the server.
                      return a.updateMarketListing(s("5"), record(R"({"price":10.5})"), kToken);
                  },
                  "PATCH", "/market/listings/5", "", R"({"price":10.5})", true},
        ShapeCase{"delete_listing", [](MaterialsApi &a) { return a.deleteMarketListing(s("5"), kToken); },
                  "DELETE", "/market/listings/5", "", nullptr, true},
        ShapeCase{"report_listing_empty_note_is_null",
                  [](MaterialsApi &a) { return a.reportMarketListing(s("5"), s("fake"), {}, kToken); },
                  "POST", "/market/listings/5/report", "", R"({"reason":"fake","note":null})", true},
        ShapeCase{
            "report_listing_with_note",
            [](MaterialsApi &a) { return a.reportMarketListing(s("5"), s("fake"), s("seen twice"), kToken); },
            "POST", "/market/listings/5/report", "", R"({"reason":"fake","note":"seen twice"})", true},
        ShapeCase{"checkout_cart_empty_note_is_null",
                  [](MaterialsApi &a) {
                      // The list is nested under items, with its numbers still numbers, and the
                      // empty note follows as buyer_note null.
                      return a.checkoutMarketCart(list(R"([{"listing_id":5,"qty":1}])"), {}, kToken);
                  },
                  "POST", "/market/orders", "", R"({"items":[{"listing_id":5,"qty":1}],"buyer_note":null})",
                  true},
        ShapeCase{"orders_role_and_filters",
                  [](MaterialsApi &a) { return a.listMarketOrders(s("seller"), filters(), kToken); }, "GET",
                  "/market/orders", "role=seller&from=2025-01-01&page=0&paid=false", nullptr, true},
        ShapeCase{"orders_empty_role_sends_no_role",
                  [](MaterialsApi &a) { return a.listMarketOrders({}, {}, kToken); }, "GET", "/market/orders",
                  "", nullptr, true},
        ShapeCase{"get_order", [](MaterialsApi &a) { return a.getMarketOrder(s("77"), kToken); }, "GET",
                  "/market/orders/77", "", nullptr, true},
        ShapeCase{"order_status_empty_note_is_null",
                  [](MaterialsApi &a) {
                      // Neither a note nor extra fields: the body still has both status and note,
                      // the latter null.
                      return a.updateMarketOrderStatus(s("77"), s("shipped"), QString(), {}, kToken);
                  },
                  "POST", "/market/orders/77/status", "", R"({"status":"shipped","note":null})", true},
        ShapeCase{"order_status_extra_overrides_note",
                  [](MaterialsApi &a) {
                      // The extra record is laid over the basic body. Its note "second" replaces
                      // "first" but keeps that key's place, and the new key tracking goes to the
                      // end, which gives status, note, tracking.
                      return a.updateMarketOrderStatus(s("77"), s("rejected"), s("first"),
                                                       record(R"({"note":"second","tracking":"T1"})"),
                                                       kToken);
                  },
                  "POST", "/market/orders/77/status", "",
                  R"({"status":"rejected","note":"second","tracking":"T1"})", true},
        ShapeCase{"pay_order_note_always_null",
                  [](MaterialsApi &a) { return a.payMarketOrder(s("77"), 1500.5, s("cash"), {}, kToken); },
                  "POST", "/market/orders/77/pay", "",
                  R"({"amount":1500.5,"method":"cash","reference":null,"note":null})", true},
        ShapeCase{"review_order",
                  [](MaterialsApi &a) { return a.submitMarketOrderReview(s("77"), 4, {}, kToken); }, "POST",
                  "/market/orders/77/review", "", R"({"rating":4,"comment":null})", true},
        ShapeCase{"wanted_requests_open_without_token",
                  [](MaterialsApi &a) { return a.listWantedRequests(); }, "GET", "/market/wanted-requests",
                  "status=open", nullptr, false},
        ShapeCase{"create_wanted",
                  [](MaterialsApi &a) { return a.createWantedRequest(record(R"({"name":"W"})"), kToken); },
                  "POST", "/market/wanted-requests", "", R"({"name":"W"})", true},
        ShapeCase{
            "bid_on_wanted",
            [](MaterialsApi &a) { return a.bidOnWantedRequest(s("9"), record(R"({"price":3})"), kToken); },
            "POST", "/market/wanted-requests/9/bids", "", R"({"price":3})", true},
        ShapeCase{"accept_bid_has_no_body",
                  [](MaterialsApi &a) { return a.acceptWantedBid(s("9"), s("12"), kToken); }, "POST",
                  "/market/wanted-requests/9/bids/12/accept", "", nullptr, true},
        ShapeCase{"group_buy_open_without_token", [](MaterialsApi &a) { return a.listGroupBuyCampaigns(); },
                  "GET", "/group-buy/campaigns", "status=open", nullptr, false},
        ShapeCase{"pledge", [](MaterialsApi &a) { return a.pledgeGroupBuy(s("3"), 2.5, kToken); }, "POST",
                  "/group-buy/campaigns/3/pledge", "", R"({"qty":2.5})", true},
        ShapeCase{"wishlist", [](MaterialsApi &a) { return a.listWishlist(kToken); }, "GET",
                  "/market/wishlist", "", nullptr, true},
        ShapeCase{"add_wish",
                  [](MaterialsApi &a) { return a.addWishlistItem(record(R"({"material_id":8})"), kToken); },
                  "POST", "/market/wishlist", "", R"({"material_id":8})", true},
        ShapeCase{"remove_wish", [](MaterialsApi &a) { return a.removeWishlistItem(s("8"), kToken); },
                  "DELETE", "/market/wishlist/8", "", nullptr, true}),
    vamlor::test::CaseName());

// Every row here carries the token. The favourite's id is passed as a JSON value and stays the
// number 31 in the body, not the text "31". updateWarehouseOrderStatus() takes no status: it sends
// "cancelled" with a null note. The orders, returns, ledger, payments and invoices rows all use
// filters(), so they must end in the same cleaned query, whatever the path.
INSTANTIATE_TEST_SUITE_P(
    Warehouse, MaterialsApiShape,
    ::testing::Values(
        ShapeCase{"items_with_filters",
                  [](MaterialsApi &a) { return a.warehouseItems(s("amox"), s("Asia"), kToken); }, "GET",
                  "/warehouse/items", "q=amox&manufacturer=Asia", nullptr, true},
        ShapeCase{"items_without_filters", [](MaterialsApi &a) { return a.warehouseItems({}, {}, kToken); },
                  "GET", "/warehouse/items", "", nullptr, true},
        ShapeCase{"recent", [](MaterialsApi &a) { return a.warehouseRecentItems(kToken); }, "GET",
                  "/warehouse/items/recent", "", nullptr, true},
        ShapeCase{"best_selling", [](MaterialsApi &a) { return a.warehouseBestSelling(kToken); }, "GET",
                  "/warehouse/items/best-selling", "", nullptr, true},
        ShapeCase{"manufacturers", [](MaterialsApi &a) { return a.warehouseManufacturers(kToken); }, "GET",
                  "/warehouse/manufacturers", "", nullptr, true},
        ShapeCase{"banners", [](MaterialsApi &a) { return a.warehouseBanners(kToken); }, "GET",
                  "/warehouse/banners", "", nullptr, true},
        ShapeCase{"delivery_settings", [](MaterialsApi &a) { return a.warehouseDeliverySettings(kToken); },
                  "GET", "/warehouse/delivery-settings", "", nullptr, true},
        ShapeCase{"favorites", [](MaterialsApi &a) { return a.warehouseFavorites(kToken); }, "GET",
                  "/warehouse/favorites", "", nullptr, true},
        ShapeCase{"add_favorite_keeps_a_numeric_id",
                  [](MaterialsApi &a) { return a.addWarehouseFavorite(js::Value(31), kToken); }, "POST",
                  "/warehouse/favorites", "", R"({"warehouse_item_id":31})", true},
        ShapeCase{"remove_favorite",
                  [](MaterialsApi &a) { return a.removeWarehouseFavorite(s("31"), kToken); }, "DELETE",
                  "/warehouse/favorites/31", "", nullptr, true},
        ShapeCase{"checkout_order_empty_note_is_null",
                  [](MaterialsApi &a) { return a.checkoutWarehouseOrder(list(R"([{"id":1}])"), {}, kToken); },
                  "POST", "/warehouse/orders", "", R"({"items":[{"id":1}],"pharmacy_note":null})", true},
        ShapeCase{"list_orders_cleaned",
                  [](MaterialsApi &a) { return a.listWarehouseOrders(filters(), kToken); }, "GET",
                  "/warehouse/orders", "from=2025-01-01&page=0&paid=false", nullptr, true},
        ShapeCase{"get_order", [](MaterialsApi &a) { return a.getWarehouseOrder(s("51"), kToken); }, "GET",
                  "/warehouse/orders/51", "", nullptr, true},
        ShapeCase{"cancel_order_always_cancelled",
                  [](MaterialsApi &a) { return a.updateWarehouseOrderStatus(s("51"), kToken); }, "POST",
                  "/warehouse/orders/51/status", "", R"({"status":"cancelled","note":null})", true},
        ShapeCase{"returns_cleaned", [](MaterialsApi &a) { return a.myWarehouseReturns(filters(), kToken); },
                  "GET", "/warehouse/returns", "from=2025-01-01&page=0&paid=false", nullptr, true},
        ShapeCase{
            "submit_return",
            [](MaterialsApi &a) { return a.submitWarehouseReturn(record(R"({"order_id":51})"), kToken); },
            "POST", "/warehouse/returns", "", R"({"order_id":51})", true},
        ShapeCase{"ledger_cleaned", [](MaterialsApi &a) { return a.myLedger(filters(), kToken); }, "GET",
                  "/warehouse/ledger", "from=2025-01-01&page=0&paid=false", nullptr, true},
        ShapeCase{"payments_cleaned",
                  [](MaterialsApi &a) { return a.myWarehousePayments(filters(), kToken); }, "GET",
                  "/warehouse/payments", "from=2025-01-01&page=0&paid=false", nullptr, true},
        ShapeCase{
            "submit_payment",
            [](MaterialsApi &a) { return a.submitWarehousePayment(record(R"({"amount":100})"), kToken); },
            "POST", "/warehouse/payments", "", R"({"amount":100})", true},
        ShapeCase{"invoices_cleaned",
                  [](MaterialsApi &a) { return a.myWarehouseInvoices(filters(), kToken); }, "GET",
                  "/warehouse/invoices", "from=2025-01-01&page=0&paid=false", nullptr, true},
        ShapeCase{"get_invoice", [](MaterialsApi &a) { return a.getWarehouseInvoice(s("61"), kToken); },
                  "GET", "/warehouse/invoices/61", "", nullptr, true}),
    vamlor::test::CaseName());

// The announcement, the contact details and the on-duty lookups are sent without a token;
// notifications and the electronic invoice carry one. The city name is part of the path, so its
// blank becomes %20 and not the "+" seen in a query, and its Arabic letters are encoded as UTF-8
// bytes, the first one as %D8%AD. Both calls that mark notifications as read are POSTs with no
// body.
INSTANTIATE_TEST_SUITE_P(
    NoticesAndOnDuty, MaterialsApiShape,
    ::testing::Values(
        ShapeCase{"announcement", [](MaterialsApi &a) { return a.getActiveAnnouncement(); }, "GET",
                  "/announcements/active", "", nullptr, false},
        ShapeCase{"notifications", [](MaterialsApi &a) { return a.listNotifications(kToken); }, "GET",
                  "/notifications", "", nullptr, true},
        ShapeCase{"mark_read_has_no_body",
                  [](MaterialsApi &a) { return a.markNotificationRead(s("4"), kToken); }, "POST",
                  "/notifications/4/read", "", nullptr, true},
        ShapeCase{"mark_all_read", [](MaterialsApi &a) { return a.markAllNotificationsRead(kToken); }, "POST",
                  "/notifications/mark-all-read", "", nullptr, true},
        ShapeCase{"contact_info", [](MaterialsApi &a) { return a.contactInfo(); }, "GET", "/contact-info", "",
                  nullptr, false},
        ShapeCase{"on_duty_cities", [](MaterialsApi &a) { return a.onDutyCities(); }, "GET",
                  "/on-duty/cities", "", nullptr, false},
        ShapeCase{"on_duty_arabic_city_with_blank_is_one_segment",
                  [](MaterialsApi &a) { return a.onDuty(s("حلب الجديدة")); }, "GET",
                  "/on-duty/%D8%AD%D9%84%D8%A8%20%D8%A7%D9%84%D8%AC%D8%AF%D9%8A%D8%AF%D8%A9", "", nullptr,
                  false},
        ShapeCase{"einvoice",
                  [](MaterialsApi &a) {
                      // Sent as given. The same invoice_ref also names the outbox entry when the
                      // call is made offline, which the last table checks.
                      return a.einvoiceSubmit(record(R"({"invoice_ref":"S-1","total":5})"), kToken);
                  },
                  "POST", "/pharmacy/einvoice", "", R"({"invoice_ref":"S-1","total":5})", true}),
    vamlor::test::CaseName());

// --- answers ---------------------------------------------------------------

class MaterialsApiAnswers : public ApiTestBase
{
protected:
    // Shared by the plain tests here and, through inheritance, by the answer and outbox tables.
    MaterialsApi api_;
};

// A raw reply body, and the JSON text of the map the caller must get for it.
struct AnswerCase
{
    const char *name;
    QByteArray body;
    const char *expected;
};

// Takes over api_ and adds the table parameter, which the plain tests on the base class do not
// need.
class MaterialsApiAnswerShape : public MaterialsApiAnswers, public ::testing::WithParamInterface<AnswerCase>
{
};

TEST_P(MaterialsApiAnswerShape, EveryAnswerReachesTheCallerAsAMap)
{
    // contactInfo() takes neither arguments nor a token, so the reply body is all that varies
    // between the rows.
    http_.script("GET", QStringLiteral("/contact-info"), FakeReply::json(200, GetParam().body));
    const auto got = settle(api_.contactInfo());
    // Holds for the odd bodies as well: a 200 with an empty or unexpected body is a success with
    // an empty map, not an error.
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(jsonText(*got.value), QString::fromUtf8(GetParam().expected));
}

// A map comes through with its keys and order intact. A list, even one that holds maps, a number,
// null and an empty body all turn into {}, so a caller can look up keys without first checking the
// shape of the answer.
INSTANTIATE_TEST_SUITE_P(
    Answers, MaterialsApiAnswerShape,
    ::testing::Values(AnswerCase{"map_copied", R"({"phone":"0944","n":1})", R"({"phone":"0944","n":1})"},
                      AnswerCase{"empty_list", "[]", "{}"}, AnswerCase{"list_of_maps", R"([{"a":1}])", "{}"},
                      AnswerCase{"number", "5", "{}"}, AnswerCase{"null", "null", "{}"},
                      AnswerCase{"empty_body", "", "{}"}),
    vamlor::test::CaseName());

// Reads the same path twice, first online and then with the connection failing. The second read
// must succeed with the first answer.
TEST_F(MaterialsApiAnswers, OfflineReadGetsTheCachedAnswerMarked)
{
    http_.script("GET", QStringLiteral("/on-duty/cities"), FakeReply::json(200, R"({"cities":["حلب"]})"));
    // Not just a warm-up: this successful read is what leaves the cached answer that the offline
    // one falls back on.
    ASSERT_TRUE(settle(api_.onDutyCities()).ok());
    // A connection failure, as opposed to an error status: no answer from the server arrives at
    // all.
    http_.script("GET", QStringLiteral("/on-duty/cities"),
                 FakeReply::fail(api::HttpResponse::Failure::Connection));
    const auto offline = settle(api_.onDutyCities());
    ASSERT_TRUE(offline.ok());
    // The marker is added after the cached keys and lets a caller tell an old answer from a live
    // one.
    EXPECT_EQ(jsonText(*offline.value), QStringLiteral(R"({"cities":["حلب"],"__offlineCached":true})"));
}

// The message in the error is the one from the reply body, and the status is kept beside it.
TEST_F(MaterialsApiAnswers, ServerErrorReachesTheCallerUnchanged)
{
    http_.script("POST", QStringLiteral("/market/orders"),
                 FakeReply::json(422, R"({"message":"الكمية غير متوفرة"})"));
    const auto got = settle(api_.checkoutMarketCart(list("[]"), {}, kToken));
    ASSERT_TRUE(got.apiError());
    EXPECT_EQ(got.apiError()->message(), QStringLiteral("الكمية غير متوفرة"));
    EXPECT_EQ(got.apiError()->statusCode(), 422);
    // The server was reached and refused the order, so the write must not be queued. Compare the
    // connection failures in the outbox table, which do leave an entry.
    EXPECT_TRUE(outbox().isEmpty());
}

TEST_F(MaterialsApiAnswers, PharmacyTokenComesFromTheSessionHook)
{
    // The hook is static and outlives a test, so the starting state is set here and not assumed.
    MaterialsApi::pharmacyTokenSource = nullptr;
    // Without a hook the token is an empty text; asking for it must not call through the null
    // source.
    EXPECT_EQ(api_.pharmacyToken(), QString());
    MaterialsApi::pharmacyTokenSource = [] { return QStringLiteral("session-token"); };
    EXPECT_EQ(api_.pharmacyToken(), QStringLiteral("session-token"));
    // Clears the hook for the tests that run later. The checks above are non-fatal, so this line
    // is reached even when one of them fails.
    MaterialsApi::pharmacyTokenSource = nullptr;
}

TEST(MaterialsApiQs, DropsOnlyNullUndefinedAndTheEmptyText)
{
    // Zero is given in two forms: the expected text has both b and f as 0, since 0.0 is written
    // back without its fraction.
    js::Record filters = record(R"({"a":"","b":0,"c":false,"d":null,"e":"x","f":0.0,"g":[]})");
    // JSON has no way to write undefined, so this entry cannot be part of the literal above.
    filters.insert(QStringLiteral("h"), js::jsUndefined());
    EXPECT_EQ(jsonText(MaterialsApi::qs(filters)),
              QStringLiteral(R"({"b":0,"c":false,"e":"x","f":0,"g":[]})"));
}

// --- writes queued while offline ---------------------------------------------

struct QueuedCase
{
    const char *name;
    Call call;
    // Percent-encoded and relative to the base URL, as the outbox entry stores it.
    const char *path;
    const char *description; // nullptr: the item has none
};

// Uses the same api_ as the answer tests, with a table of writes as its parameter.
class MaterialsApiQueued : public MaterialsApiAnswers, public ::testing::WithParamInterface<QueuedCase>
{
};

// Makes a write with the network down and reads the outbox back. The outcome has to be "queued",
// which is neither a success nor an error, and the stored entry must hold the path, token and
// description.
TEST_P(MaterialsApiQueued, OfflineWriteWaitsInTheOutboxWithItsDescription)
{
    // A handler rather than a scripted reply, so that any method and path fails the same way and
    // the rows need not name theirs twice.
    http_.setHandler([](const api::HttpRequest &, const QString &) {
        return FakeReply::fail(api::HttpResponse::Failure::Connection);
    });
    const auto got = settle(GetParam().call(api_));
    ASSERT_TRUE(got.queued());
    const QList<js::Record> items = sync::Outbox::current().queue();
    // One write must leave one entry, not a second one for a repeated attempt; it is also fatal
    // because at(0) follows.
    ASSERT_EQ(items.size(), 1);
    const js::Record item = items.at(0);
    EXPECT_EQ(item.value(QLatin1StringView("path")).toString(), QString::fromUtf8(GetParam().path));
    // The entry keeps the token the call was made with.
    EXPECT_EQ(item.value(QLatin1StringView("token")).toString(), kToken);
    const js::Value description = item.value(QLatin1StringView("description"));
    // For a row without a description, null and undefined are both accepted. On a failure the
    // value that was found is printed.
    if (GetParam().description)
        EXPECT_EQ(description.toString(), QString::fromUtf8(GetParam().description));
    else
        EXPECT_TRUE(description.isNull() || description.isUndefined()) << jsonText(description).toStdString();
}

// Descriptions are compared to the letter. A material without a name leaves a pair of empty
// quotes, and an invoice without a reference leaves the text with its trailing blank, so neither
// may be trimmed or filled in. The payment and the deletion have no description. In the last row
// the id "a/b" is stored as a%2Fb: decoded, its slash would split the id into two path segments
// and the entry would point to another address.
INSTANTIATE_TEST_SUITE_P(
    Outbox, MaterialsApiQueued,
    ::testing::Values(
        QueuedCase{
            "create_material_names_it",
            [](MaterialsApi &a) { return a.createMaterial(record(R"({"name":"Panadol 500"})"), kToken); },
            "/materials", "إضافة مادة \"Panadol 500\""},
        QueuedCase{"create_material_without_name",
                   [](MaterialsApi &a) { return a.createMaterial(record(R"({"form":"tab"})"), kToken); },
                   "/materials", "إضافة مادة \"\""},
        QueuedCase{"report_issue",
                   [](MaterialsApi &a) { return a.reportMaterialIssue(s("41"), s("x"), kToken); },
                   "/materials/41/report-issue", "إبلاغ عن خطأ بصنف"},
        QueuedCase{
            "einvoice_names_its_reference",
            [](MaterialsApi &a) { return a.einvoiceSubmit(record(R"({"invoice_ref":"S-19"})"), kToken); },
            "/pharmacy/einvoice", "فوترة إلكترونية S-19"},
        QueuedCase{"einvoice_without_reference",
                   [](MaterialsApi &a) { return a.einvoiceSubmit(record(R"({"total":1})"), kToken); },
                   "/pharmacy/einvoice", "فوترة إلكترونية "},
        QueuedCase{"market_payment_without_description",
                   [](MaterialsApi &a) { return a.payMarketOrder(s("7"), 10, s("cash"), {}, kToken); },
                   "/market/orders/7/pay", nullptr},
        QueuedCase{"queued_path_keeps_its_encoding",
                   [](MaterialsApi &a) { return a.deleteMarketListing(s("a/b"), kToken); },
                   "/market/listings/a%2Fb", nullptr}),
    vamlor::test::CaseName());

} // namespace
