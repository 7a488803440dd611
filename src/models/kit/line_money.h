#pragma once

namespace vamlor::models {

// The money of one sold line, as the books keep it: the discount (a percent
// of the gross) in cents, and the line total as the gross in cents less that
// discount, so that a whole discount leaves exactly 0 and the lines of a
// sale add up to its total to the cent. The counter's cart and the manual
// invoice price their lines with it.
struct LineMoney
{
    double gross = 0;
    double discount = 0;
    double total = 0;

    static LineMoney of(double qty, double unitPrice, double discountPct);
};

} // namespace vamlor::models
