#pragma once

// Stepping over the CBOR items of a packed record's bytes, for the readers
// of its fields (packed_record.cpp, packed_fields.cpp): what they share, not
// an interface of its own.

#include "core/js/value.h"

#include <QLatin1StringView>
#include <QList>


namespace vamlor::js::cbor {

// A reader of CBOR items over bytes, enough to step over them.
class CborCursor
{
public:
    CborCursor(const char *p, const char *end)
        : p_(reinterpret_cast<const unsigned char *>(p)), end_(reinterpret_cast<const unsigned char *>(end))
    {
    }

    const char *at() const { return reinterpret_cast<const char *>(p_); }
    bool atBreak() const { return p_ < end_ && *p_ == 0xff; }
    bool takeBreak()
    {
        if (!atBreak())
            return false;
        ++p_;
        return true;
    }

    // The head of the next item: its major type and argument (a count or a
    // length; unused for an indefinite length).
    bool head(int &major, quint64 &arg, bool &indefinite)
    {
        if (p_ >= end_)
            return false;
        const unsigned char b = *p_++;
        major = b >> 5;
        const int info = b & 0x1f;
        indefinite = info == 31;
        arg = 0;
        if (info < 24)
            arg = quint64(info);
        else if (indefinite)
            return major >= 2 && major <= 5;
        else if (info > 27)
            return false;
        else {
            const int n = 1 << (info - 24);
            if (end_ - p_ < n)
                return false;
            for (int i = 0; i < n; ++i)
                arg = (arg << 8) | *p_++;
        }
        return true;
    }

    // Steps over the text of a string of this head; false past the end.
    bool skipBytes(quint64 length)
    {
        if (length > quint64(end_ - p_))
            return false;
        p_ += length;
        return true;
    }

    bool skipItem(int depth = 0)
    {
        int major = 0;
        quint64 arg = 0;
        bool indefinite = false;
        if (depth > 512 || !head(major, arg, indefinite))
            return false;
        switch (major) {
        case 0:
        case 1:
        case 7:
            return true;
        case 2:
        case 3:
            if (!indefinite)
                return skipBytes(arg);
            while (!atBreak())
                if (!skipItem(depth + 1))
                    return false;
            return takeBreak();
        case 4:
        case 5: {
            const int per = major == 5 ? 2 : 1;
            if (indefinite) {
                while (!atBreak())
                    for (int k = 0; k < per; ++k)
                        if (!skipItem(depth + 1))
                            return false;
                return takeBreak();
            }
            // Every item takes a byte at least: a count beyond the bytes is damage.
            if (arg > quint64(end_ - p_))
                return false;
            for (quint64 i = 0; i < arg * quint64(per); ++i)
                if (!skipItem(depth + 1))
                    return false;
            return true;
        }
        default: // a tag and its item
            return skipItem(depth + 1);
        }
    }

private:
    const unsigned char *p_;
    const unsigned char *end_;
};

// The value of one well-formed item [from, to).
Value valueOf(const char *from, const char *to);

// Whether the n bytes at a and b are the same: keys are a few bytes long,
// shorter than a call to memcmp takes.
inline bool sameBytes(const char *a, const char *b, quint64 n)
{
    for (quint64 i = 0; i < n; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

// Walks the entries of the map in [begin, end): for each entry whose text
// key is one of `keys`, `found(k, valueBegin, valueEnd)` is called, which
// says whether to stop. False when the bytes are not a well-formed map. When
// the walk reaches the map's end, `after` (if given) is set to it.
template<typename Found>
bool walkEntries(const char *begin, const char *end, const QList<QLatin1StringView> &keys, Found found,
                 const char **after = nullptr)
{
    CborCursor c(begin, end);
    int major = 0;
    quint64 count = 0;
    bool indefinite = false;
    if (!c.head(major, count, indefinite) || major != 5)
        return false;
    for (quint64 i = 0; indefinite ? !c.atBreak() : i < count; ++i) {
        const char *keyStart = c.at();
        int keyMajor = 0;
        quint64 length = 0;
        bool keyIndefinite = false;
        if (!c.head(keyMajor, length, keyIndefinite))
            return false;
        qsizetype wanted = -1;
        if (keyMajor == 3 && !keyIndefinite) {
            const char *text = c.at();
            if (!c.skipBytes(length))
                return false;
            for (qsizetype k = 0; k < keys.size(); ++k) {
                if (quint64(keys.at(k).size()) == length && sameBytes(keys.at(k).data(), text, length)) {
                    wanted = k;
                    break;
                }
            }
        } else {
            c = CborCursor(keyStart, end);
            if (!c.skipItem())
                return false;
        }
        const char *valueStart = c.at();
        if (!c.skipItem())
            return false;
        if (wanted >= 0 && found(wanted, valueStart, c.at()))
            return true;
    }
    if (indefinite && !c.takeBreak())
        return false;
    if (after)
        *after = c.at();
    return true;
}

} // namespace vamlor::js::cbor
