#pragma once

#include <functional>

namespace vamlor::ui {

// The first text a process draws in a font pays for finding the font, making
// its engine and drawing each of its glyphs once, and the first input field
// for the toolkit's set-up of input fields: tens of milliseconds that would
// otherwise fall into the first page's first step. Started as the program
// starts, it does that work on the interface thread a short turn at a time
// while the books load, so the first pages find it done.
class TextWarmup
{
public:
    // Starts the turns; a second call does nothing.
    static void start();
    // One more turn, after those already given: a page draws there what it
    // shows first (its pictures: each colour emoji is unpacked from its font
    // once per size), so that its first opening finds them drawn.
    static void add(std::function<void()> turn);
    // Every turn has run.
    static bool done();
};

} // namespace vamlor::ui
