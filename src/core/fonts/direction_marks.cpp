#include "core/fonts/direction_marks.h"

namespace vamlor::fonts {

const QList<char32_t> &directionMarks()
{
    static const QList<char32_t> marks{0x061C, 0x200E, 0x200F, 0x202A, 0x202B, 0x202C, 0x202D,
                                       0x202E, 0x2066, 0x2067, 0x2068, 0x2069};
    return marks;
}

} // namespace vamlor::fonts
