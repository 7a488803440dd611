#pragma once

#include "ui/kit/kv_plain_label.h"

#include <QMargins>

#include <array>
#include <cstddef>

namespace vamlor::ui {

// A plain-text label whose text may open with a colour emoji and a space
// ("⚠️ كمية محدودة"): the emoji is drawn from its shared picture in the
// leading margin and the label holds the rest, so laying out and painting the
// label never unpacks the emoji's compressed picture again. Any other text
// shows as a KvPlainLabel shows it.
//
// Room around the text goes through setPadding: the label adds the emoji's
// room to it, on the side the text starts at.
class KvEmojiLabel : public KvPlainLabel
{
    Q_OBJECT

public:
    explicit KvEmojiLabel(const QString &text = {}, QWidget *parent = nullptr);

    // Replaces the text, emoji included; does nothing when it is unchanged.
    void setLeadText(const QString &text);
    // The text as given, emoji included (text() holds the rest).
    QString leadText() const { return whole_; }
    void setPadding(const QMargins &padding);

    // A wrapped label is asked its height many times while a layout is built,
    // at a few widths in turn (nested layouts each take their margins off);
    // the text is laid out once per width.
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool emojiAtRight() const;
    void place();

    QString whole_;
    QString emoji_;
    QMargins padding_;
    void forgetHeights() const;

    struct KnownHeight
    {
        int width = -1;
        int height = 0;
    };
    mutable std::array<KnownHeight, 4> heights_{};
    mutable std::size_t nextHeight_ = 0;
};

} // namespace vamlor::ui
