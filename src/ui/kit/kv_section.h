#pragma once

#include <QColor>
#include <QMargins>
#include <QWidget>

class QHBoxLayout;
class QScrollArea;
class QVBoxLayout;

namespace vamlor::ui {

class KvEmojiLabel;
class StaffScopeWatcher;

// A titled white panel: a coloured title bar (with an optional trailing
// element at its end) over the body, in a thin grey-blue frame. When the
// staff access scope above the page hides its title, the section takes no
// space at all until the scope changes; outside any scope (a dialog) it always
// shows.
//
// Body height: by default the body takes its natural height (a section in a
// scrolling page). setFlexBody(true) is for a section placed in a stretching
// slot: the body gets the height left under the title bar and scrolls by
// itself when it is longer.
class KvSection : public QWidget
{
    Q_OBJECT

public:
    KvSection(QWidget *body, const QString &title, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    QString title() const;

    // 0xFF2A75C6 by default; the line under the title bar follows it.
    void setHeaderColor(const QColor &color);
    QColor headerColor() const { return headerColor_; }
    // The line under the title bar: 0xFFA72525 under red (0xFFD32F2F),
    // 0xFF455A64 under blue grey (0xFF607D8B), 0xFF1F5FA3 under any other.
    static QColor headerBorderFor(const QColor &headerColor);

    // Takes ownership; null removes the trailing element.
    void setTrailing(QWidget *trailing);
    // Space around the body, in layout units; none by default.
    void setBodyPadding(const QMarginsF &units);
    void setFlexBody(bool flex);

    // Whether the staff access scope hides the section now.
    bool isHiddenByScope() const { return hiddenByScope_; }

    // Visibility the page asks for is remembered apart from the scope's.
    void setVisible(bool visible) override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void applyScope();
    void placeBody();

    QWidget *body_;
    QWidget *header_;
    QHBoxLayout *headerLayout_;
    KvEmojiLabel *titleLabel_;
    QWidget *trailing_ = nullptr;
    QWidget *bodyHolder_;
    QVBoxLayout *bodyLayout_;
    QScrollArea *bodyScroll_ = nullptr;
    QColor headerColor_ = QColor(0xFF2A75C6);
    bool flexBody_ = false;
    bool wantedVisible_ = true;
    bool hiddenByScope_ = false;
    StaffScopeWatcher *scopeWatcher_ = nullptr;
};

} // namespace vamlor::ui
