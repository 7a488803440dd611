#pragma once

#include "core/js/value.h"

namespace vamlor::acc {

// The balance rules of a journal posting, kept apart from the store so that
// every operation can check the lines it is about to post before it stores
// the document they belong to.
class JournalLines
{
public:
    // Debits and credits may differ by at most this much (a cent), so that
    // amounts split into shares still post.
    static constexpr double kTolerance = 0.01;

    // The lines that carry an amount: a debit above 0 or else a credit above
    // 0 (read leniently, an unreadable amount is 0). Lines with nothing above
    // 0 on either side are dropped; the order is kept. An absent or non-list
    // value gives an empty list.
    static js::List kept(const js::Value &lines);

    // Sums of the lines' debits and credits, each read leniently.
    static double debits(const js::List &lines);
    static double credits(const js::List &lines);

    // Whether the sums agree within kTolerance (exactly a cent apart passes;
    // sums that are not finite never do).
    static bool balanced(const js::List &lines);
};

} // namespace vamlor::acc
