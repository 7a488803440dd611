#pragma once

#include "acc/op_result.h"
#include "core/js/value.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace vamlor::acc {
class PartiesBook;
}

namespace vamlor::models {

// The customer dialog's state and rules: the fields, the allergy substances
// picked from the shared catalogue's ATC search, and the save.
//
// Substance searches overlap: each search takes the next sequence number and
// only the answer of the newest is shown. A save runs once at a time; a
// creation the server could not take now goes to the outbox and is sent
// later, so the dialog is done with it: it closes with the queue's message
// as information, and cannot send the same customer a second time.
class CustomerForm
{
public:
    struct AtcResult
    {
        QString code;
        QString name;
        bool operator==(const AtcResult &) const = default;
    };

    // Add mode without an id; edit mode with the id of a customer of the
    // pharmacy (sameId). An id no customer has opens an empty form.
    CustomerForm(js::Value pharmacyId, std::optional<js::Value> id);

    bool isEdit() const { return id_.has_value(); }
    QString title() const; // "إضافة عميل" / "تعديل عميل"
    const js::Record &initial() const { return initial_; }

    QString name, phone, address, email, allergyNote, note;

    // Allergy codes in the order picked; names of the codes picked from a
    // search while the dialog is open.
    const QStringList &selected() const { return selected_; }
    // The chip text of a code: its substance name, else the bare code.
    QString chipText(const QString &code) const;
    void pick(const AtcResult &result);
    void removeCode(const QString &code);

    // A change of the search text. Below 2 characters (trimmed) the result
    // box closes and nothing is asked (none); otherwise the search to send
    // with its sequence number.
    std::optional<int> beginSearch(const QString &text);
    // An answer of a search; true when it was shown (the newest search).
    // The box shows the first 8 results; a failed search sends nothing here.
    bool applyAnswer(int seq, const js::Record &answer);
    // The result box: none while closed.
    const std::optional<QList<AtcResult>> &results() const { return results_; }
    int searchSeq() const { return seq_; }

    // The record the save sends: name, phone, address and e-mail trimmed,
    // the notes as typed, the codes; in add mode the pharmacy id.
    js::Record record() const;

    enum class Outcome { Saved, Queued, Refused, Busy };
    struct SaveResult
    {
        Outcome outcome = Outcome::Refused;
        QString message;                 // toast text
        std::optional<js::Record> saved; // the customer after the save
    };
    // Validates, then creates on the server (add) or patches locally (edit).
    QCoro::Task<SaveResult> save();
    // Binds the store to the signed-in session before the server is asked
    // (tests replace it).
    std::function<QCoro::Task<>()> beforeSave;
    bool isSaving() const { return saving_; }
    // A creation went to the outbox: the form sends nothing more.
    bool isSubmitted() const { return submitted_; }
    QString saveLabel() const; // "💾 حفظ" / "جارٍ الحفظ..."

    // The refusal of deleting a customer who owes money, none otherwise.
    static std::optional<QString> deleteRefusal(double debt);
    static QString deleteQuestion(); // "حذف هذا العميل؟"
    // What the customer owes the pharmacy.
    static double debtOf(const js::Value &pharmacyId, const js::Value &id);
    // Deletes the customer; refused with the store's message when the books
    // cannot be written (nothing is deleted then).
    static acc::OpResult<> deleteCustomer(const js::Value &id);

    // The customer of the pharmacy with this id (sameId), if any.
    static std::optional<js::Record> findCustomer(const js::Value &pharmacyId, const js::Value &id);
    // The same in the given books (a copy read away from the interface).
    static std::optional<js::Record> findCustomer(const acc::PartiesBook &books, const js::Value &pharmacyId,
                                                  const js::Value &id);

private:
    js::Value pharmacyId_;
    std::optional<js::Value> id_;
    js::Record initial_;
    QStringList selected_;
    QHash<QString, QString> names_;
    std::optional<QList<AtcResult>> results_;
    int seq_ = 0;
    bool saving_ = false;
    bool submitted_ = false;
};

} // namespace vamlor::models
